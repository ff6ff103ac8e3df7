// Iteration helpers: integer ranges and every index tuple of a shape in row-major order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace sondrix::arrays {

// The integers 0 to n - 1 in order; empty for n <= 0.
class Range {
public:
    // Clamped to 0 because the iterators stop on equality: counting up from 0 would never meet a
    // negative end.
    explicit Range(int64_t n) : n_(n < 0 ? 0 : n) {}

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int64_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const int64_t*;
        using reference = int64_t;

        iterator() = default;
        explicit iterator(int64_t i) : i_(i) {}
        int64_t operator*() const { return i_; }
        iterator& operator++()
        {
            ++i_;
            return *this;
        }
        iterator operator++(int)
        {
            iterator old = *this;
            ++i_;
            return old;
        }
        // Compares the counter alone, so iterators of different ranges are equal at the same
        // number.
        bool operator==(const iterator& other) const = default;

    private:
        int64_t i_ = 0;
    };

    iterator begin() const { return iterator(0); }
    iterator end() const { return iterator(n_); }
    int64_t size() const { return n_; }

private:
    int64_t n_;
};

// Every index tuple of a shape, last axis fastest; a zero extent yields nothing.
class ShapeIterator {
public:
    // The iterators point at the shape stored here, so this object must outlive them.
    explicit ShapeIterator(std::vector<int64_t> shape) : shape_(std::move(shape)) {}

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::vector<int64_t>;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::vector<int64_t>*;
        using reference = const std::vector<int64_t>&;

        iterator() = default;
        iterator(const std::vector<int64_t>* shape, bool atEnd);
        // Refers to the iterator's own tuple, which the next increment changes; copy it to keep
        // it.
        const std::vector<int64_t>& operator*() const { return index_; }
        const std::vector<int64_t>* operator->() const { return &index_; }
        iterator& operator++();
        iterator operator++(int)
        {
            iterator old = *this;
            ++*this;
            return old;
        }
        // Finished iterators are equal whatever tuple they hold, which lets a running one meet
        // end(). The shapes are not compared.
        bool operator==(const iterator& other) const
        {
            return done_ == other.done_ && (done_ || index_ == other.index_);
        }

    private:
        const std::vector<int64_t>* shape_ = nullptr;
        std::vector<int64_t> index_;
        // Starts true so that a default-made iterator, which has no shape, counts as finished and
        // is not advanced.
        bool done_ = true;
    };

    // Already equal to end() when an extent is zero or negative, so the loop body does not run.
    iterator begin() const { return iterator(&shape_, false); }
    iterator end() const { return iterator(&shape_, true); }

private:
    std::vector<int64_t> shape_;
};

}  // namespace sondrix::arrays
