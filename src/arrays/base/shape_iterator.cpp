/*
 * Steps through index tuples like an odometer. The constructor settles whether there is a first
 * tuple, and each increment advances it or marks the end.
 */
#include "arrays/base/shape_iterator.h"

namespace sondrix::arrays {

ShapeIterator::iterator::iterator(const std::vector<int64_t>* shape, bool atEnd) : shape_(shape), done_(atEnd)
{
    if (done_) {
        return;
    }
    for (auto extent : *shape_) {
        if (extent <= 0) {
            done_ = true;
            return;
        }
    }
    index_.assign(shape_->size(), 0);
}

ShapeIterator::iterator& ShapeIterator::iterator::operator++()
{
    if (done_) {
        return *this;
    }
    // For shape [2, 3], [0, 2] overflows its last axis, resets it and carries to [1, 0]; an empty
    // shape yields one empty tuple.
    for (std::size_t axis = index_.size(); axis-- > 0;) {
        if (++index_[axis] < (*shape_)[axis]) {
            return *this;
        }
        index_[axis] = 0;
    }
    done_ = true;
    index_.clear();
    return *this;
}

}  // namespace sondrix::arrays
