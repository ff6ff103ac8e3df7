// Errors raised by the array layer. Every error's what() is its message; toString() gives the text form.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace sondrix::arrays {

// A general failure, e.g. a failed library call ("VEXA Error: ...") or a failed reduction.
class ArrayError : public std::runtime_error {
public:
    explicit ArrayError(const std::string& text) : std::runtime_error(text) {}
    std::string toString() const { return "Exception: " + std::string(what()); }
};

class InvalidArgumentError : public std::invalid_argument {
public:
    explicit InvalidArgumentError(const std::string& text) : std::invalid_argument(text) {}
};

// A value outside its inclusive range [minValue, maxValue], or a text alone.
class RangeError : public std::out_of_range {
public:
    explicit RangeError(const std::string& text) : std::out_of_range(text) {}
    RangeError(int64_t value, int64_t minValue, int64_t maxValue, const std::string& name);

    std::optional<int64_t> value() const { return value_; }
    std::optional<int64_t> minValue() const { return min_; }
    std::optional<int64_t> maxValue() const { return max_; }
    const std::string& name() const { return name_; }

private:
    std::optional<int64_t> value_;
    std::optional<int64_t> min_;
    std::optional<int64_t> max_;
    std::string name_;
};

// An index outside an indexable object; `indexable` names the object ("ndArrayFlat").
class IndexError : public std::out_of_range {
public:
    IndexError(int64_t index, std::string indexable, const std::string& text)
        : std::out_of_range(text), index_(index), indexable_(std::move(indexable))
    {
    }
    int64_t index() const { return index_; }
    const std::string& indexable() const { return indexable_; }

private:
    int64_t index_;
    std::string indexable_;
};

class NotSupportedError : public std::logic_error {
public:
    explicit NotSupportedError(const std::string& text) : std::logic_error(text) {}
};

// An element that is not of the type the operation needs (e.g. a real copy of an integer array).
class TypeError : public std::logic_error {
public:
    explicit TypeError(const std::string& text) : std::logic_error(text) {}
};

// A shape that does not fit the element count; raised as its bare text.
class ShapeError : public std::runtime_error {
public:
    explicit ShapeError(const std::string& text) : std::runtime_error(text) {}
};

// Failure of the array maths: a negative library status, 1 (operand rejected before the call)
// or 999 (the library returned no result).
class VexaException : public std::runtime_error {
public:
    VexaException(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    std::string message() const { return what(); }
    std::string toString() const { return "VexaException(" + std::to_string(code_) + "): " + what(); }

private:
    int code_;
};

}  // namespace sondrix::arrays
