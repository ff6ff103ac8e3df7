// The n-dimensional array over one handle of the native array library.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "arrays/base/dtype.h"
#include "arrays/base/errors.h"
#include "arrays/base/shape_iterator.h"
#include "arrays/base/slice.h"

namespace sondrix::arrays {

class VexaBindings;
class NdArray;

using VexaHandle = void*;

// One element of an index list: an integer position or a Slice.
using IndexItem = std::variant<int64_t, Slice>;
using IndexList = std::vector<IndexItem>;
// An index: an integer, a Slice or a list of them.
using Index = std::variant<int64_t, Slice, IndexList>;

// What a read through operator[] yields: a scalar or a new array.
using IndexValue = std::variant<Scalar, NdArray>;

// The address of the first element, typed by element type (in DType code order).
using DataPointer = std::variant<float*, double*, std::complex<float>*, std::complex<double>*, int32_t*, int64_t*>;

// A nested list of numbers for NdArray::fromList, e.g. {{1, 2}, {3, 4}}.
struct ListValue {
    using List = std::vector<ListValue>;
    std::variant<int64_t, double, List> value;

    template <typename T>
    requires std::is_integral_v<T> ListValue(T v) : value(static_cast<int64_t>(v)) {}
    ListValue(double v) : value(v) {}
    ListValue(std::initializer_list<ListValue> items) : value(List(items)) {}
    ListValue(List items) : value(std::move(items)) {}
    template <typename T>
    ListValue(const std::vector<T>& items) : value(List(items.begin(), items.end()))
    {
    }
};

struct CFree {
    void operator()(void* p) const noexcept { std::free(p); }
};
using CInt64Array = std::unique_ptr<int64_t[], CFree>;

class NdArray;

// Views an array as one row of size() elements in row-major order.
class NdArrayFlat {
public:
    explicit NdArrayFlat(const NdArray& array) : array_(&array) {}

    int64_t size() const;
    int64_t length() const { return size(); }
    // Negative indices count from the end; out of range raises IndexError "Index out of range".
    Scalar operator[](int64_t index) const;
    // A Complex goes to the library unchanged whatever the element type; a number is converted
    // to the element type (truncated toward zero for integer arrays).
    void set(int64_t index, const Scalar& value) const;

private:
    int64_t checkedIndex(int64_t index) const;
    const NdArray* array_;
};

// Owns its native handle (freed exactly once, on destruction). Shape, size and element type are
// asked of the library on every read, never cached. Move-only.
// THREADING: an array is made and used on one thread (the plot engine's worker); never shared.
class NdArray {
public:
    static NdArray fromShape(const std::vector<int64_t>& shape, DType dtype = DType::float64);
    // Like fromShape, but the elements are unspecified until written: for a target overwritten whole at once.
    static NdArray forOverwrite(const std::vector<int64_t>& shape, DType dtype);
    static NdArray fromList(const ListValue& list);
    // Adopts a handle returned by the library.
    static NdArray fromHandle(VexaHandle handle);
    static NdArray fromPointer(VexaHandle handle) { return fromHandle(handle); }

    NdArray(NdArray&& other) noexcept;
    NdArray& operator=(NdArray&& other) noexcept;
    NdArray(const NdArray&) = delete;
    NdArray& operator=(const NdArray&) = delete;
    ~NdArray();

    VexaHandle handle() const { return handle_; }

    int ndim() const;
    std::vector<int64_t> shape() const;
    int64_t size() const;
    DType dtype() const;
    NdArrayFlat flat() const { return NdArrayFlat(*this); }
    // Valid until the next operation on this array.
    DataPointer getDataPointer() const;

    // In place; the element count must stay, else ShapeError "New shape must be compatible with the original shape".
    void reshape(const std::vector<int64_t>& shape);
    // A new array with the axes in reverse order.
    NdArray T() const;
    // A copy of all elements as 64-bit reals; float32 and float64 arrays only (else TypeError).
    std::vector<double> asTypedList() const;

    // Reading: an integer on a one-dimensional array gives the element; a list of ndim integers gives
    // that element as a real (negative values are not counted from the end there); anything else
    // selects a new array.
    IndexValue operator[](int64_t index) const;
    IndexValue operator[](const Slice& index) const;
    IndexValue operator[](const IndexList& index) const;
    IndexValue operator[](const Index& index) const;
    // Always a new array of the selection (no scalar shortcut).
    NdArray slice(const IndexList& index) const;

    // Writing: a scalar through an integer on a one-dimensional array goes to the flat element;
    // otherwise a number fills the selection and an array is copied into it.
    void set(const Index& index, const Scalar& value);
    void set(const IndexList& index, const Scalar& value) { set(Index(index), value); }
    void set(const Index& index, const NdArray& value);
    void set(const IndexList& index, const NdArray& value) { set(Index(index), value); }

    // Arithmetic into new arrays. Scalars must be finite (VexaException 1 otherwise).
    NdArray operator+(const NdArray& other) const;
    NdArray operator+(const Scalar& value) const;  // a Complex raises ArrayError
    NdArray operator-(const NdArray& other) const;
    NdArray operator-(const Scalar& value) const;
    NdArray operator*(const Scalar& value) const;

    // Same shape and equal elements in row-major order; element types are not compared.
    bool operator==(const NdArray& other) const;
    // Defined for float32 and float64 arrays (uses asTypedList()).
    std::size_t hash() const;
    std::string toString() const;

    // Per-axis starts, stops and steps of an index against this array's shape.
    struct SliceSpec {
        std::vector<int64_t> starts;
        std::vector<int64_t> stops;
        std::vector<int64_t> steps;
    };
    SliceSpec sliceSpecifications(const IndexList& index) const;

    // A zero-initialised native buffer of 64-bit integers holding the list.
    static CInt64Array intListToCArray(const std::vector<int64_t>& list);

private:
    NdArray(VexaHandle handle, VexaBindings* bindings) : handle_(handle), bindings_(bindings) {}
    friend class NdArrayFlat;

    VexaHandle handle_ = nullptr;
    VexaBindings* bindings_ = nullptr;
};

using ndarray = NdArray;

// A reduction yields a scalar when it covers every axis, else an array.
using ArrayOrScalar = std::variant<NdArray, Scalar>;

}  // namespace sondrix::arrays

template <>
struct std::hash<sondrix::arrays::NdArray> {
    std::size_t operator()(const sondrix::arrays::NdArray& a) const { return a.hash(); }
};
