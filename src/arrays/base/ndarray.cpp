/*
 * Carries out array operations by handing a native handle to the core and maths bindings and
 * wrapping returned handles in new owning objects. Reads and writes first turn an index into a
 * flat position, a full tuple of integers, or per-axis starts, stops and steps; the library then
 * does the element work. On this side an array holds just its handle and a pointer to the
 * bindings, so shape, size and element type cost a library call whenever they are needed. A
 * moved-from array has a null handle, which tells the destructor that there is nothing to free.
 */
#include "arrays/base/ndarray.h"

#include <cmath>
#include <cstring>
#include <iostream>

#include "arrays/bindings/vexa_bindings.h"

namespace sondrix::arrays {

namespace {

// Guards scalar arithmetic: a NaN or an infinity raises VexaException with code 1 before any
// native call is made. An int64_t matches neither branch and passes, since it has no non-finite
// values.
void scalarCheck(const Scalar& value)
{
    auto check = [](double v, bool nanOnly) {
        if (std::isnan(v)) {
            throw VexaException(1, "Cannot perform operations with NaN values");
        }
        if (!nanOnly && std::isinf(v)) {
            throw VexaException(1, "Cannot perform operations with infinite values");
        }
    };
    if (const auto* d = std::get_if<double>(&value)) {
        check(*d, false);
    } else if (const auto* c = std::get_if<Complex>(&value)) {
        // NaN in either part wins over an infinite part.
        check(c->real(), true);
        check(c->imag(), true);
        check(c->real(), false);
        check(c->imag(), false);
    }
}

// Two integers are compared exactly, while an integer against a real is compared as double, so
// 9007199254740993 equals 9007199254740992.0 after rounding. A Complex equals just another
// Complex: 2+0i and 2.0 differ. NaN equals nothing, itself included.
bool numbersEqual(const Scalar& a, const Scalar& b)
{
    if (std::holds_alternative<Complex>(a) || std::holds_alternative<Complex>(b)) {
        return std::holds_alternative<Complex>(a) && std::holds_alternative<Complex>(b) &&
               std::get<Complex>(a) == std::get<Complex>(b);
    }
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b)) {
        return std::get<int64_t>(a) == std::get<int64_t>(b);
    }
    auto asDouble = [](const Scalar& s) {
        return std::holds_alternative<double>(s) ? std::get<double>(s) : static_cast<double>(std::get<int64_t>(s));
    };
    return asDouble(a) == asDouble(b);
}

// Callers must rule out Complex first: with one, the second std::get throws
// std::bad_variant_access.
double asReal(const Scalar& value)
{
    return std::holds_alternative<double>(value) ? std::get<double>(value)
                                                 : static_cast<double>(std::get<int64_t>(value));
}

std::string shapeText(const std::vector<int64_t>& shape)
{
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(shape[i]);
    }
    return text + "]";
}

}  // namespace

// ---- NdArrayFlat ----

int64_t NdArrayFlat::size() const
{
    return array_->size();
}

// Turns a possibly negative index into a position from 0 to n - 1. With 5 elements, -1 becomes 4,
// while -6 becomes -1 and is refused; the error carries the index as the caller gave it. On an
// empty array every index is refused.
int64_t NdArrayFlat::checkedIndex(int64_t index) const
{
    const int64_t n = size();
    const int64_t i = index < 0 ? index + n : index;
    if (i < 0 || i >= n) {
        throw IndexError(index, "ndArrayFlat", "Index out of range");
    }
    return i;
}

// The element type picks the accessor, and so the kind of Scalar returned: int64_t for both
// integer types, double for both float types, Complex for the rest. Reading an int64 element
// through the double accessor would round values beyond 2^53.
Scalar NdArrayFlat::operator[](int64_t index) const
{
    const int64_t i = checkedIndex(index);
    const auto& core = array_->bindings_->core();
    const VexaHandle h = array_->handle_;
    switch (core.getArrayDtype(h)) {
        case DType::int32:
        case DType::int64:
            return core.getArrayElementInt64(h, i);
        case DType::float32:
        case DType::float64:
            return core.getArrayElement(h, i);
        default:
            return core.getArrayElementComplex128(h, i);
    }
}

void NdArrayFlat::set(int64_t index, const Scalar& value) const
{
    const int64_t i = checkedIndex(index);
    const auto& core = array_->bindings_->core();
    const VexaHandle h = array_->handle_;
    const DType type = core.getArrayDtype(h);
    // Handled before the element type is looked at, because asReal below cannot take a Complex.
    if (const auto* c = std::get_if<Complex>(&value)) {
        core.setArrayElementComplex128(h, i, c->real(), c->imag());
        return;
    }
    const double number = asReal(value);
    if (isInteger(type)) {
        // An int64_t goes through as it is; a detour over double would lose the low digits of
        // large values.
        if (const auto* n = std::get_if<int64_t>(&value)) {
            core.setArrayElementInt64(h, i, *n);
            return;
        }
        const double t = std::trunc(number);
        // The upper bound is exclusive because 2^63 is a valid double but one more than the
        // largest int64_t, while -2^63 fits exactly. Written as a negated range test, the
        // condition also refuses NaN, for which both comparisons are false. Without it the cast
        // below would be undefined behaviour. A value such as -2.7 passes as -2.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) {
            throw InvalidArgumentError("Cannot assign " + formatReal(number) + " to an integer array element");
        }
        core.setArrayElementInt64(h, i, static_cast<int64_t>(t));
    } else if (isComplex(type)) {
        core.setArrayElementComplex128(h, i, number, 0.0);
    } else {
        core.setArrayElement(h, i, number);
    }
}

// ---- construction and lifetime ----

namespace {

// Runs before the native create call, so an extent of 0 is refused here and arrays made through
// fromShape or forOverwrite have at least one element. For {2, 0} the message names extent 0 at
// index 1.
void checkExtents(const std::vector<int64_t>& shape)
{
    if (shape.empty()) {
        throw ArrayError("Cannot create array with empty shape");
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] < 1) {
            throw ArrayError("All dimensions must be positive, got " + std::to_string(shape[i]) + " at index " +
                             std::to_string(i));
        }
    }
}

}  // namespace

// The elements start as zero: the integer fill is converted to the requested type by createArray.
NdArray NdArray::fromShape(const std::vector<int64_t>& shape, DType dtype)
{
    checkExtents(shape);
    VexaBindings& bindings = VexaBindings::instance();
    return NdArray(bindings.core().createArray(shape, int64_t{0}, dtype), &bindings);
}

NdArray NdArray::forOverwrite(const std::vector<int64_t>& shape, DType dtype)
{
    checkExtents(shape);
    VexaBindings& bindings = VexaBindings::instance();
    return NdArray(bindings.core().createUninitialized(shape, dtype), &bindings);
}

namespace {

const char* listTypeName(const ListValue& v)
{
    switch (v.value.index()) {
        case 0:
            return "int";
        case 1:
            return "double";
        default:
            return "List";
    }
}

// Checks the whole tree against the shape that fromList read off the first items. For {{1, 2},
// {3}} that shape is [2, 2], and the second row fails at depth 1 with expected 2, got 1. A number
// where a list is due raises RangeError; a list where a number is due raises ArrayError.
void validateList(const ListValue& v, const std::vector<int64_t>& shape, std::size_t depth)
{
    if (depth < shape.size()) {
        const auto* list = std::get_if<ListValue::List>(&v.value);
        if (list == nullptr) {
            throw RangeError("Inconsistent nesting depth in list structure");
        }
        if (static_cast<int64_t>(list->size()) != shape[depth]) {
            throw RangeError("Inconsistent dimension size at depth " + std::to_string(depth) + ": expected " +
                             std::to_string(shape[depth]) + ", got " + std::to_string(list->size()));
        }
        for (const auto& item : *list) {
            validateList(item, shape, depth + 1);
        }
        return;
    }
    // All axes are used up at this depth, so just a number may stand here.
    if (std::holds_alternative<ListValue::List>(v.value)) {
        throw ArrayError(std::string("Invalid element type ") + listTypeName(v) +
                         ". Only numeric types are supported.");
    }
}

// Appends the numbers depth first, left to right, which is row-major order. Integers become
// doubles, so those beyond 2^53 may be rounded.
void flatten(const ListValue& v, std::vector<double>& out)
{
    if (const auto* list = std::get_if<ListValue::List>(&v.value)) {
        for (const auto& item : *list) {
            flatten(item, out);
        }
    } else if (const auto* i = std::get_if<int64_t>(&v.value)) {
        out.push_back(static_cast<double>(*i));
    } else {
        out.push_back(std::get<double>(v.value));
    }
}

}  // namespace

// Follows the first item of each level down to a number to get the shape, validates the rest
// against it, then copies the values in one block. A bare number gives an empty shape, which
// fromShape refuses with ArrayError.
NdArray NdArray::fromList(const ListValue& list)
{
    std::vector<int64_t> shape;
    const ListValue* current = &list;
    while (const auto* items = std::get_if<ListValue::List>(&current->value)) {
        shape.push_back(static_cast<int64_t>(items->size()));
        // Must come before front() below, which is undefined on an empty vector.
        if (items->empty()) {
            throw RangeError(0, 0, -1, "index");
        }
        current = &items->front();
    }
    // Has to precede the copy: it guarantees that the flattened count equals the product of the
    // extents, so the memcpy stays inside the native buffer.
    validateList(list, shape, 0);
    NdArray result = fromShape(shape);
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(result.size()));
    flatten(list, values);
    // fromShape defaults to float64, hence the double alternative is the one held here.
    double* data = std::get<double*>(result.getDataPointer());
    std::memcpy(data, values.data(), values.size() * sizeof(double));
    return result;
}

// The new object takes over the handle and will free it, so the caller must not free it or wrap it
// a second time.
NdArray NdArray::fromHandle(VexaHandle handle)
{
    return NdArray(handle, &VexaBindings::instance());
}

NdArray::NdArray(NdArray&& other) noexcept : handle_(other.handle_), bindings_(other.bindings_)
{
    // Leaves the source without a handle, otherwise both destructors would free the same one.
    other.handle_ = nullptr;
}

NdArray& NdArray::operator=(NdArray&& other) noexcept
{
    if (this != &other) {
        // Takes over the current handle and frees it when this block ends, after the new one is in
        // place. Release and its error handling thus stay in the destructor alone. The
        // self-assignment test above keeps an array from emptying itself.
        NdArray old(std::move(*this));
        handle_ = other.handle_;
        bindings_ = other.bindings_;
        other.handle_ = nullptr;
    }
    return *this;
}

NdArray::~NdArray()
{
    if (handle_ == nullptr) {
        return;
    }
    // freeArrayHandle throws when the library reports a failure, and an exception leaving a
    // destructor would end the program, so the error is printed instead.
    try {
        bindings_->core().freeArrayHandle(handle_);
    } catch (const std::exception& e) {
        std::cout << "Error during finalization: " << e.what() << std::endl;
    }
}

// ---- properties ----

int NdArray::ndim() const
{
    return bindings_->core().getArrayNdim(handle_);
}

std::vector<int64_t> NdArray::shape() const
{
    return bindings_->core().getArrayShape(handle_);
}

int64_t NdArray::size() const
{
    return bindings_->core().getArraySize(handle_);
}

DType NdArray::dtype() const
{
    return bindings_->core().getArrayDtype(handle_);
}

// The variant alternative tells callers the element type, so they can test it instead of asking
// for dtype() again. The memory belongs to the library and must not be freed by the caller.
DataPointer NdArray::getDataPointer() const
{
    const auto& core = bindings_->core();
    switch (dtype()) {
        case DType::float32:
            return core.getDataPointerF32(handle_);
        case DType::float64:
            return core.getDataPointerF64(handle_);
        case DType::complex64:
            return core.getDataPointerC64(handle_);
        case DType::complex128:
            return core.getDataPointerC128(handle_);
        case DType::int32:
            return core.getDataPointerI32(handle_);
        case DType::int64:
            return core.getDataPointerI64(handle_);
    }
    throw InvalidArgumentError("Unknown DType");
}

void NdArray::reshape(const std::vector<int64_t>& newShape)
{
    if (newShape.empty()) {
        throw ArrayError("No element");
    }
    // The new extents must multiply to the present element count: 6 elements may go from [2, 3] to
    // [3, 2] or [6], but not to [4].
    int64_t product = 1;
    for (auto extent : newShape) {
        product *= extent;
    }
    if (product != size()) {
        throw ShapeError("New shape must be compatible with the original shape");
    }
    bindings_->core().reshape(handle_, newShape);
}

NdArray NdArray::T() const
{
    return NdArray(bindings_->math().transpose(handle_), bindings_);
}

// float32 values are widened and float64 values copied. An array without elements returns an empty
// list before its type is examined, so it raises no TypeError.
std::vector<double> NdArray::asTypedList() const
{
    const int64_t n = size();
    if (n == 0) {
        return {};
    }
    // Built from the range: a list of millions of values is written once, not zero-filled first.
    const DataPointer data = getDataPointer();
    if (const auto* f = std::get_if<float*>(&data)) {
        return std::vector<double>(*f, *f + n);
    }
    if (const auto* d = std::get_if<double*>(&data)) {
        return std::vector<double>(*d, *d + n);
    }
    // Both float types have returned above, so whatever is not an integer here is complex.
    const std::string type = isInteger(dtype()) ? "int" : "Complex";
    throw TypeError("type '" + type + "' is not a subtype of type 'double' in type cast");
}

// ---- indexing ----

NdArray::SliceSpec NdArray::sliceSpecifications(const IndexList& index) const
{
    const std::vector<int64_t> extents = shape();
    SliceSpec spec;
    for (std::size_t i = 0; i < index.size(); ++i) {
        if (i >= extents.size()) {
            throw RangeError(static_cast<int64_t>(i), 0, static_cast<int64_t>(extents.size()) - 1, "index");
        }
        const int64_t n = extents[i];
        if (const auto* k = std::get_if<int64_t>(&index[i])) {
            const int64_t position = *k < 0 ? *k + n : *k;
            if (position < 0 || position >= n) {
                // The error reports the position after the extent was added: -6 on an extent of 4
                // is reported as -2.
                throw RangeError(position, 0, n - 1, "index[" + std::to_string(i) + "]");
            }
            // An integer is passed on as an equal start and stop, not as the range from k to k +
            // 1.
            spec.starts.push_back(position);
            spec.stops.push_back(position);
            spec.steps.push_back(1);
        } else {
            const Slice& s = std::get<Slice>(index[i]);
            int64_t start = s.start();
            int64_t stop = s.stop().value_or(n);
            if (start < 0) {
                start += n;
            }
            if (stop < 0) {
                stop += n;
            }
            // The extent is added once above, so a bound may still be negative here: -7 on an
            // extent of 5 gives -2 and is clamped to 0. The upper limit is n and not n - 1,
            // because a stop of n takes in the last element. The step is handed on unchanged.
            spec.starts.push_back(std::clamp<int64_t>(start, 0, n));
            spec.stops.push_back(std::clamp<int64_t>(stop, 0, n));
            spec.steps.push_back(s.step());
        }
    }
    // Axes the index does not mention are taken whole.
    for (std::size_t j = index.size(); j < extents.size(); ++j) {
        spec.starts.push_back(0);
        spec.stops.push_back(extents[j]);
        spec.steps.push_back(1);
    }
    return spec;
}

NdArray NdArray::slice(const IndexList& index) const
{
    const SliceSpec spec = sliceSpecifications(index);
    return NdArray(bindings_->core().sliceArray(handle_, spec.starts, spec.stops, spec.steps), bindings_);
}

IndexValue NdArray::operator[](int64_t index) const
{
    // Both paths count negative indices from the end, but an index out of range raises IndexError
    // here and RangeError through slice.
    if (ndim() == 1) {
        return flat()[index];
    }
    return slice({index});
}

IndexValue NdArray::operator[](const Slice& index) const
{
    return slice({index});
}

IndexValue NdArray::operator[](const IndexList& index) const
{
    // Stays true for an empty list, but the count test below then sends it to slice, which selects
    // the whole array.
    bool allIntegers = true;
    for (const auto& item : index) {
        allIntegers = allIntegers && std::holds_alternative<int64_t>(item);
    }
    if (allIntegers && static_cast<int>(index.size()) == ndim()) {
        std::vector<int64_t> indices;
        for (const auto& item : index) {
            indices.push_back(std::get<int64_t>(item));
        }
        // This path bypasses sliceSpecifications, so the integers reach the library as given, and
        // the result is a double even for an integer array.
        return Scalar(bindings_->core().getArrayElementMultidim(handle_, indices));
    }
    return slice(index);
}

IndexValue NdArray::operator[](const Index& index) const
{
    // The three alternatives match the three overloads exactly, so this cannot call itself.
    return std::visit([this](const auto& i) { return (*this)[i]; }, index);
}

namespace {

IndexList asIndexList(const Index& index)
{
    if (const auto* list = std::get_if<IndexList>(&index)) {
        return *list;
    }
    if (const auto* k = std::get_if<int64_t>(&index)) {
        // The braces make a list with the single entry k, not a list of k entries.
        return {*k};
    }
    return {std::get<Slice>(index)};
}

}  // namespace

// Only a bare integer on a one-dimensional array takes the flat path, the one that accepts a
// Complex. The same position given as a list of one goes through the slice path. Scalars are not
// passed through scalarCheck, so NaN can be stored in a float array.
void NdArray::set(const Index& index, const Scalar& value)
{
    if (std::holds_alternative<int64_t>(index) && ndim() == 1) {
        flat().set(std::get<int64_t>(index), value);
        return;
    }
    // Resolved before the Complex test, so a bad index is reported first.
    const SliceSpec spec = sliceSpecifications(asIndexList(index));
    if (std::holds_alternative<Complex>(value)) {
        throw InvalidArgumentError("Assignment value must be ndarray or num, got Complex");
    }
    bindings_->core().assignScalarToSliceOp(handle_, spec.starts, spec.stops, spec.steps, asReal(value));
}

// No shapes are compared here; whether the source fits the selection is for the library to judge,
// and its error status surfaces as ArrayError.
void NdArray::set(const Index& index, const NdArray& value)
{
    if (std::holds_alternative<int64_t>(index) && ndim() == 1) {
        throw InvalidArgumentError("Cannot assign ndarray to array. Expected num or Complex.");
    }
    const SliceSpec spec = sliceSpecifications(asIndexList(index));
    bindings_->core().assignArrayToSliceOp(handle_, value.handle_, spec.starts, spec.stops, spec.steps);
}

// ---- arithmetic ----

NdArray NdArray::operator+(const NdArray& other) const
{
    return NdArray(bindings_->math().add(handle_, other.handle_), bindings_);
}

NdArray NdArray::operator+(const Scalar& value) const
{
    // Tested before scalarCheck, so a Complex holding NaN still raises ArrayError and not
    // VexaException.
    if (std::holds_alternative<Complex>(value)) {
        throw ArrayError("Type Complex is not supported for an addition operation");
    }
    scalarCheck(value);
    return NdArray(bindings_->math().addScalar(handle_, asReal(value)), bindings_);
}

NdArray NdArray::operator-(const NdArray& other) const
{
    return NdArray(bindings_->math().subtract(handle_, other.handle_), bindings_);
}

// Unlike addition, a Complex is allowed and passed on as a Scalar; the bindings then choose a
// complex type for the temporary operand.
NdArray NdArray::operator-(const Scalar& value) const
{
    scalarCheck(value);
    return NdArray(bindings_->math().subtractScalar(handle_, value), bindings_);
}

NdArray NdArray::operator*(const Scalar& value) const
{
    scalarCheck(value);
    return NdArray(bindings_->math().multiplyScalar(handle_, value), bindings_);
}

// ---- comparison and text ----

bool NdArray::operator==(const NdArray& other) const
{
    // Equal shapes mean equal element counts, so the loop can use one count for both sides.
    if (shape() != other.shape()) {
        return false;
    }
    const NdArrayFlat mine = flat(), theirs = other.flat();
    const int64_t n = mine.size();
    for (int64_t i = 0; i < n; ++i) {
        // Each read makes several library calls, so comparing large arrays is slow. One NaN makes
        // an array unequal even to itself.
        if (!numbersEqual(mine[i], theirs[i])) {
            return false;
        }
    }
    return true;
}

// Elements are hashed as double, so float32 and float64 arrays that compare equal hash alike.
// Integer and complex arrays raise TypeError from asTypedList.
std::size_t NdArray::hash() const
{
    std::size_t h = 0;
    auto combine = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (double v : asTypedList()) {
        combine(std::hash<double>{}(v));
    }
    // The shape is mixed in too, so that the same values as [2, 3] and as [3, 2] normally hash
    // differently.
    for (int64_t e : shape()) {
        combine(std::hash<int64_t>{}(e));
    }
    return h;
}

// Falls back in two steps so that a failing library call does not reach the caller: first a
// summary built from the properties, then a fixed text if those cannot be read either.
std::string NdArray::toString() const
{
    try {
        return bindings_->core().arrayToString(handle_);
    } catch (...) {
        try {
            return "ndarray(shape: " + shapeText(shape()) + ", dtype: " + arrays::toString(dtype()) +
                   ", size: " + std::to_string(size()) + ")";
        } catch (...) {
            return "ndarray(unavailable)";
        }
    }
}

CInt64Array NdArray::intListToCArray(const std::vector<int64_t>& list)
{
    // At least one element is requested, because calloc(0) may return null and would look like a
    // failed allocation. It must be calloc and not new[], since CFree releases the buffer with
    // std::free.
    auto* buffer = static_cast<int64_t*>(std::calloc(std::max<std::size_t>(list.size(), 1), sizeof(int64_t)));
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    std::copy(list.begin(), list.end(), buffer);
    return CInt64Array(buffer);
}

}  // namespace sondrix::arrays
