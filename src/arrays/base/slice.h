// A range along one axis of an array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sondrix::arrays {

// start is always given, stop may be absent (end of the axis); negative values count from the end.
class Slice {
public:
    explicit Slice(int64_t start, std::optional<int64_t> stop = std::nullopt, int64_t step = 1)
        : start_(start), stop_(stop), step_(step)
    {
    }

    int64_t start() const { return start_; }
    std::optional<int64_t> stop() const { return stop_; }
    int64_t step() const { return step_; }

    // For an axis of extent n: negative start/stop and an absent stop resolved against n, nothing clamped.
    Slice getFormattedSlice(int64_t n) const;

    bool operator==(const Slice& other) const = default;
    std::size_t hash() const;
    std::string toString() const;  // "Slice of array, start : 1 | stop : null"

private:
    int64_t start_;
    std::optional<int64_t> stop_;
    int64_t step_;
};

}  // namespace sondrix::arrays

template <>
struct std::hash<sondrix::arrays::Slice> {
    std::size_t operator()(const sondrix::arrays::Slice& s) const noexcept { return s.hash(); }
};
