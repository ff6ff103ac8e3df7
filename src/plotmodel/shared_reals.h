#pragma once
// Real values shared read-only between the worker's dataset cache and the plot data that carry them, so an
// axis or a map of millions of values reaches the views without a copy.
// THREADING: immutable once made; any thread may read and copy it. The owner it keeps alive is released
// on whichever thread drops the last copy, so an owner's destruction must be thread-safe (a std::vector,
// or an array whose buffer goes back through the array library's locked allocator).
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace sondrix::plotmodel {

class SharedReals {
public:
    SharedReals() = default;
    // Takes the values over.
    SharedReals(std::vector<double> values);  // NOLINT(google-explicit-constructor): a list of values is one
    SharedReals(std::initializer_list<double> values) : SharedReals(std::vector<double>(values)) {}
    // A view of values that `owner` keeps alive; nobody may change them while a view exists.
    SharedReals(std::shared_ptr<const void> owner, std::span<const double> values)
        : owner_(std::move(owner)), values_(values)
    {
    }

    std::span<const double> span() const { return values_; }
    const double* data() const { return values_.data(); }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    double operator[](std::size_t i) const { return values_[i]; }
    double front() const { return values_.front(); }
    double back() const { return values_.back(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }
    std::vector<double> toVector() const { return {values_.begin(), values_.end()}; }

    // Element-wise, like the lists they stand for (NaN is unequal to itself there too).
    bool operator==(const SharedReals& other) const;

private:
    std::shared_ptr<const void> owner_;
    std::span<const double> values_;
};

}  // namespace sondrix::plotmodel
