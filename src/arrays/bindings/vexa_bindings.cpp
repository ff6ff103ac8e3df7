/*
 * Connects typed C++ calls to the C functions of a dynamically loaded array library. The two
 * constructors look up the entry points by name, and the methods then convert arguments to native
 * buffers, make the call, check its status and return a plain value or a handle the caller must
 * own. Core calls report failure as ArrayError, while maths calls mostly raise VexaException and
 * log it first. A maths operation with a scalar goes through the core bindings to build a
 * temporary one-element array, so the core object has to outlive the maths object.
 */
#include "arrays/bindings/vexa_bindings.h"

#include <dlfcn.h>

#include <cmath>
#include <utility>

#include "arrays/base/ndarray.h"

namespace sondrix::arrays {

// Accepts 0 and the negative values down to VEXA_ERR_NULL_POINTER. Anything else raises
// InvalidArgumentError, so an unknown code is neither taken for success nor cast to an enumerator
// that does not exist.
vexa_status_t vexaStatusFromValue(int value)
{
    if (value > 0 || value < VEXA_ERR_NULL_POINTER) {
        throw InvalidArgumentError("Unknown value for vexa_status_t: " + std::to_string(value));
    }
    return static_cast<vexa_status_t>(value);
}

std::string vexaStatusName(vexa_status_t status)
{
    switch (status) {
        case VEXA_OK:
            return "VEXA_OK";
        case VEXA_ERR_INVALID_ARG:
            return "VEXA_ERR_INVALID_ARG";
        case VEXA_ERR_MEMORY_ALLOCATION:
            return "VEXA_ERR_MEMORY_ALLOCATION";
        case VEXA_ERR_DIMENSION_MISMATCH:
            return "VEXA_ERR_DIMENSION_MISMATCH";
        case VEXA_ERR_TYPE_MISMATCH:
            return "VEXA_ERR_TYPE_MISMATCH";
        case VEXA_ERR_OUT_OF_BOUNDS:
            return "VEXA_ERR_OUT_OF_BOUNDS";
        case VEXA_ERR_RUNTIME:
            return "VEXA_ERR_RUNTIME";
        case VEXA_ERR_NULL_POINTER:
            return "VEXA_ERR_NULL_POINTER";
    }
    return "VEXA_ERR_UNKNOWN";
}

std::string toString(vexa_status_t status)
{
    return "vexa_status_t." + vexaStatusName(status);
}

// The library's own exception types are logged by their toString() text, other exceptions by
// what(). This only writes the log entry; throwing is left to the caller.
void logError(const std::string& operation, const std::exception& error)
{
    std::string text;
    if (const auto* v = dynamic_cast<const VexaException*>(&error)) {
        text = v->toString();
    } else if (const auto* g = dynamic_cast<const ArrayError*>(&error)) {
        text = g->toString();
    } else {
        text = error.what();
    }
    devlog::write("vexa", 1000, "Error during " + operation + ": " + text);
}

namespace {

template <typename Fn>
Fn symbol(void* library, const char* name)
{
    // Clears any earlier error, so that the dlerror() call below can report just this lookup.
    dlerror();
    void* address = dlsym(library, name);
    // A symbol whose address is null is treated as missing too, as these are functions to be
    // called. dlerror() may then have no message, hence the fallback text.
    if (address == nullptr) {
        const char* err = dlerror();
        throw ArrayError(err != nullptr ? err : (std::string("undefined symbol: ") + name));
    }
    return reinterpret_cast<Fn>(address);
}

// Takes the function type from the member's declaration and the symbol name from the second
// argument. dlsym knows nothing of signatures, so the declaration must match the native function
// exactly. The expansion expects a variable named library in scope.
#define VEXA_RESOLVE(member, name) member = symbol<decltype(member)>(library, #name)

// Core style: any status but VEXA_OK raises "VEXA Error: <member> (<value>)".
void checkCore(int status)
{
    const vexa_status_t s = vexaStatusFromValue(status);
    if (s != VEXA_OK) {
        throw ArrayError("VEXA Error: " + vexaStatusName(s) + " (" + std::to_string(status) + ")");
    }
}

// Maths style: VexaException with the status as code and "VEXA Error: <member>".
void checkMath(int status)
{
    const vexa_status_t s = vexaStatusFromValue(status);
    if (s != VEXA_OK) {
        throw VexaException(status, "VEXA Error: " + vexaStatusName(s));
    }
}

// Keeps the three native buffers alive for the length of a call; they are freed when the struct
// goes out of scope. All three hold n entries.
struct SliceLists {
    CInt64Array starts, stops, steps;
    int n;
};

SliceLists sliceLists(const std::vector<int64_t>& starts, const std::vector<int64_t>& stops,
                      const std::vector<int64_t>& steps)
{
    // The native call gets a single count for all three buffers, so a shorter one would be read
    // past its end.
    if (starts.size() != stops.size() || starts.size() != steps.size()) {
        throw InvalidArgumentError("Starts, stops, and steps must have the same length");
    }
    return {NdArray::intListToCArray(starts), NdArray::intListToCArray(stops), NdArray::intListToCArray(steps),
            static_cast<int>(starts.size())};
}

template <typename T>
std::unique_ptr<T, CFree> outCell()
{
    // Zeroed so that a pointer cell the library leaves unwritten reads as null, which
    // callWithOutCell and arrayToString test for. The unique_ptr frees the cell also when a status
    // check throws.
    auto* cell = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (cell == nullptr) {
        throw std::bad_alloc();
    }
    return std::unique_ptr<T, CFree>(cell);
}

double realFill(const Scalar& fill)
{
    if (const auto* d = std::get_if<double>(&fill)) {
        return *d;
    }
    if (const auto* i = std::get_if<int64_t>(&fill)) {
        return static_cast<double>(*i);
    }
    // Reached for a Complex; createArray reads its two parts itself when the element type is
    // complex.
    return 0.0;
}

// Converts a fill value to the integer type I, truncating reals toward zero: 2.9 becomes 2 and
// -2.9 becomes -2. A value that does not fit raises InvalidArgumentError, and a Complex gives 0.
template <typename I>
I integerFill(const Scalar& fill, DType dtype)
{
    if (const auto* i = std::get_if<int64_t>(&fill)) {
        if (!std::in_range<I>(*i)) {
            throw InvalidArgumentError("Cannot convert " + std::to_string(*i) + " to " + toString(dtype));
        }
        return static_cast<I>(*i);
    }
    if (const auto* d = std::get_if<double>(&fill)) {
        // NaN, infinities and values out of range have no integer form: refused, not wrapped.
        const double t = std::trunc(*d);
        // One more than the largest I, as a power of two that double holds exactly: 2147483648.0
        // for int32_t. Thus 2147483647.9 passes as 2147483647, 2147483648.0 is refused, and
        // -2147483648.9 still passes as -2147483648.
        const double hi = std::ldexp(1.0, std::numeric_limits<I>::digits);
        // The negation makes NaN fail as well, since each comparison with it is false.
        if (!(t >= -hi && t < hi)) {
            throw InvalidArgumentError("Cannot convert " + formatReal(*d) + " to " + toString(dtype));
        }
        return static_cast<I>(t);
    }
    return I(0);
}

}  // namespace

// Resolves all entry points up front, so a library lacking one of them fails here with ArrayError
// and not in the middle of later work.
VexaCoreBindings::VexaCoreBindings(void* library)
{
    VEXA_RESOLVE(createFloat32_, create_float32_array);
    VEXA_RESOLVE(createFloat64_, create_float64_array);
    VEXA_RESOLVE(createComplex64_, create_complex64_array);
    VEXA_RESOLVE(createComplex128_, create_complex128_array);
    VEXA_RESOLVE(createInt32_, create_int32_array);
    VEXA_RESOLVE(createInt64_, create_int64_array);
    VEXA_RESOLVE(createUninitialized_, create_uninitialized_array);
    VEXA_RESOLVE(freeArray_, free_array);
    VEXA_RESOLVE(getNdim_, get_ndim);
    VEXA_RESOLVE(getSize_, get_size);
    VEXA_RESOLVE(getShape_, get_shape);
    VEXA_RESOLVE(getDtype_, get_dtype);
    // The address is dropped: this line just demands that the symbol exists. The same goes for the
    // other symbol<void*> lines.
    symbol<void*>(library, "transpose_variant_array");
    VEXA_RESOLVE(sliceVariantArray_, slice_variant_array);
    VEXA_RESOLVE(assignArrayToSlice_, assign_array_to_slice);
    VEXA_RESOLVE(assignScalarToSlice_, assign_scalar_to_slice);
    VEXA_RESOLVE(arrayToString_, array_to_string);
    VEXA_RESOLVE(reshapeArray_, reshape_array);
    VEXA_RESOLVE(setElementFloat64_, set_element_float64);
    VEXA_RESOLVE(getElementFloat64_, get_element_float64);
    VEXA_RESOLVE(setElementInt64_, set_element_int64);
    VEXA_RESOLVE(getElementInt64_, get_element_int64);
    VEXA_RESOLVE(setElementComplex128_, set_element_complex128);
    VEXA_RESOLVE(getElementComplex128_, get_element_complex128);
    symbol<void*>(library, "set_element_multidim");
    VEXA_RESOLVE(getElementMultidim_, get_element_multidim);
    VEXA_RESOLVE(getDataPointerFloat32_, get_data_pointer_float32);
    VEXA_RESOLVE(getDataPointerFloat64_, get_data_pointer_float64);
    VEXA_RESOLVE(getDataPointerInt32_, get_data_pointer_int32);
    VEXA_RESOLVE(getDataPointerInt64_, get_data_pointer_int64);
    VEXA_RESOLVE(getDataPointerComplex64_, get_data_pointer_complex64);
    VEXA_RESOLVE(getDataPointerComplex128_, get_data_pointer_complex128);
}

// Converts the fill to the element type and calls the matching native constructor. The returned
// handle is owned by the caller, who must wrap or free it.
VexaHandle VexaCoreBindings::createArray(const std::vector<int64_t>& shape, const Scalar& fill, DType dtype) const
{
    auto dims = NdArray::intListToCArray(shape);
    auto out = outCell<void*>();
    const int ndim = static_cast<int>(shape.size());
    int status = VEXA_OK;
    switch (dtype) {
        case DType::float32:
            status = createFloat32_(ndim, dims.get(), static_cast<float>(realFill(fill)), out.get());
            break;
        case DType::float64:
            status = createFloat64_(ndim, dims.get(), realFill(fill), out.get());
            break;
        case DType::complex64:
        case DType::complex128: {
            // A real fill gives a zero imaginary part; a Complex replaces both parts.
            double re = realFill(fill), im = 0.0;
            if (const auto* c = std::get_if<Complex>(&fill)) {
                re = c->real();
                im = c->imag();
            }
            status = dtype == DType::complex64
                         ? createComplex64_(ndim, dims.get(), static_cast<float>(re), static_cast<float>(im), out.get())
                         : createComplex128_(ndim, dims.get(), re, im, out.get());
            break;
        }
        case DType::int32:
            // integerFill may throw here, before the native call, so no array is left behind.
            status = createInt32_(ndim, dims.get(), integerFill<int32_t>(fill, dtype), out.get());
            break;
        case DType::int64:
            status = createInt64_(ndim, dims.get(), integerFill<int64_t>(fill, dtype), out.get());
            break;
    }
    // Checked before the cell is read, because after a failure its content is not a usable handle.
    checkCore(status);
    return *out;
}

// The element type travels as its number, so one native function serves all types. Contents are
// unspecified until the caller writes them.
VexaHandle VexaCoreBindings::createUninitialized(const std::vector<int64_t>& shape, DType dtype) const
{
    auto dims = NdArray::intListToCArray(shape);
    auto out = outCell<void*>();
    checkCore(createUninitialized_(dtypeValue(dtype), static_cast<int>(shape.size()), dims.get(), out.get()));
    return *out;
}

// Throws on a failure status, so destructors that call it must catch.
void VexaCoreBindings::freeArrayHandle(VexaHandle handle) const
{
    checkCore(freeArray_(handle));
}

int VexaCoreBindings::getArrayNdim(VexaHandle handle) const
{
    auto out = outCell<int>();
    checkCore(getNdim_(handle, out.get()));
    return *out;
}

// The native count is an int; NdArray::size() widens it to int64_t.
int VexaCoreBindings::getArraySize(VexaHandle handle) const
{
    auto out = outCell<int>();
    checkCore(getSize_(handle, out.get()));
    return *out;
}

std::vector<int64_t> VexaCoreBindings::getArrayShape(VexaHandle handle) const
{
    // The number of axes is fetched first because get_shape takes no buffer length: the buffer
    // must already be large enough for what it writes.
    const int ndim = getArrayNdim(handle);
    // At least one cell, so that an array with no axes does not ask calloc for zero bytes and get
    // a null that looks like a failure.
    CInt64Array cells(static_cast<int64_t*>(std::calloc(static_cast<std::size_t>(std::max(ndim, 1)), sizeof(int64_t))));
    if (!cells) {
        throw std::bad_alloc();
    }
    checkCore(getShape_(handle, cells.get()));
    return std::vector<int64_t>(cells.get(), cells.get() + ndim);
}

DType VexaCoreBindings::getArrayDtype(VexaHandle handle) const
{
    auto out = outCell<int>();
    checkCore(getDtype_(handle, out.get()));
    // The library reports the type as a number, which is mapped back to a DType here.
    return dtypeFromValue(*out);
}

double VexaCoreBindings::getArrayElement(VexaHandle handle, int64_t index) const
{
    auto out = outCell<double>();
    checkCore(getElementFloat64_(handle, index, out.get()));
    return *out;
}

int64_t VexaCoreBindings::getArrayElementInt64(VexaHandle handle, int64_t index) const
{
    auto out = outCell<int64_t>();
    checkCore(getElementInt64_(handle, index, out.get()));
    return *out;
}

Complex VexaCoreBindings::getArrayElementComplex128(VexaHandle handle, int64_t index) const
{
    // The library writes the two parts to separate cells, which are joined once the status is
    // known to be good.
    auto re = outCell<double>();
    auto im = outCell<double>();
    checkCore(getElementComplex128_(handle, index, re.get(), im.get()));
    return Complex(*re, *im);
}

void VexaCoreBindings::setArrayElement(VexaHandle handle, int64_t index, double value) const
{
    checkCore(setElementFloat64_(handle, index, value));
}

void VexaCoreBindings::setArrayElementInt64(VexaHandle handle, int64_t index, int64_t value) const
{
    checkCore(setElementInt64_(handle, index, value));
}

void VexaCoreBindings::setArrayElementComplex128(VexaHandle handle, int64_t index, double re, double im) const
{
    checkCore(setElementComplex128_(handle, index, re, im));
}

// Indices are passed on unresolved, and the result is a double whatever the element type is.
double VexaCoreBindings::getArrayElementMultidim(VexaHandle handle, const std::vector<int64_t>& indices) const
{
    auto index = NdArray::intListToCArray(indices);
    auto out = outCell<double>();
    checkCore(getElementMultidim_(handle, static_cast<int>(indices.size()), index.get(), out.get()));
    return *out;
}

VexaHandle VexaCoreBindings::sliceArray(VexaHandle handle, const std::vector<int64_t>& starts,
                                        const std::vector<int64_t>& stops, const std::vector<int64_t>& steps) const
{
    const SliceLists lists = sliceLists(starts, stops, steps);
    // This function returns the new handle itself and no status, so null is the one sign of
    // failure and no cause is known. The buffers in lists must stay alive until it returns.
    VexaHandle result = sliceVariantArray_(handle, lists.starts.get(), lists.stops.get(), lists.steps.get(), lists.n);
    if (result == nullptr) {
        throw ArrayError("VEXA Error: VEXA_ERR_NULL_POINTER (-7) - Slice operation failed");
    }
    return result;
}

void VexaCoreBindings::assignArrayToSliceOp(VexaHandle target, VexaHandle source, const std::vector<int64_t>& starts,
                                            const std::vector<int64_t>& stops, const std::vector<int64_t>& steps) const
{
    const SliceLists lists = sliceLists(starts, stops, steps);
    // Target comes before source. The selection describes the target; the source is used whole.
    checkCore(assignArrayToSlice_(target, source, lists.starts.get(), lists.stops.get(), lists.steps.get(), lists.n));
}

void VexaCoreBindings::assignScalarToSliceOp(VexaHandle target, const std::vector<int64_t>& starts,
                                             const std::vector<int64_t>& stops, const std::vector<int64_t>& steps,
                                             double value) const
{
    const SliceLists lists = sliceLists(starts, stops, steps);
    // The fill value is a double in this native call, which is why NdArray::set refuses a Complex
    // for selections.
    checkCore(assignScalarToSlice_(target, value, lists.starts.get(), lists.stops.get(), lists.steps.get(), lists.n));
}

void VexaCoreBindings::reshape(VexaHandle handle, const std::vector<int64_t>& shape) const
{
    auto dims = NdArray::intListToCArray(shape);
    checkCore(reshapeArray_(handle, dims.get(), static_cast<int>(shape.size())));
}

// The cell allocated here holds just the address and is freed on return; the element memory it
// points to stays with the library. The other pointer getters work the same way.
float* VexaCoreBindings::getDataPointerF32(VexaHandle handle) const
{
    auto out = outCell<float*>();
    checkCore(getDataPointerFloat32_(handle, out.get()));
    return *out;
}

double* VexaCoreBindings::getDataPointerF64(VexaHandle handle) const
{
    auto out = outCell<double*>();
    checkCore(getDataPointerFloat64_(handle, out.get()));
    return *out;
}

std::complex<float>* VexaCoreBindings::getDataPointerC64(VexaHandle handle) const
{
    auto out = outCell<float*>();
    checkCore(getDataPointerComplex64_(handle, out.get()));
    // The library hands out the address as plain floats, real and imaginary parts in turn.
    // std::complex<float> has that same two-float layout, so n elements cover 2n floats.
    return reinterpret_cast<std::complex<float>*>(*out);
}

std::complex<double>* VexaCoreBindings::getDataPointerC128(VexaHandle handle) const
{
    auto out = outCell<double*>();
    checkCore(getDataPointerComplex128_(handle, out.get()));
    return reinterpret_cast<std::complex<double>*>(*out);
}

int32_t* VexaCoreBindings::getDataPointerI32(VexaHandle handle) const
{
    auto out = outCell<int32_t*>();
    checkCore(getDataPointerInt32_(handle, out.get()));
    return *out;
}

int64_t* VexaCoreBindings::getDataPointerI64(VexaHandle handle) const
{
    auto out = outCell<int64_t*>();
    checkCore(getDataPointerInt64_(handle, out.get()));
    return *out;
}

// Copies the text by the reported length and does not rely on a terminating zero. A null text
// gives an empty string, and a negative length is taken as 0 so that it cannot turn into a huge
// size.
std::string VexaCoreBindings::arrayToString(VexaHandle handle) const
{
    auto text = outCell<char*>();
    auto length = outCell<int>();
    checkCore(arrayToString_(handle, text.get(), length.get()));
    if (*text == nullptr) {
        return {};
    }
    return std::string(*text, static_cast<std::size_t>(std::max(*length, 0)));
}

// Stores a pointer to the core bindings for scalarOp, so core must outlive this object. As in the
// core constructor, a missing symbol raises ArrayError.
VexaMathBindings::VexaMathBindings(void* library, const VexaCoreBindings& core) : core_(&core)
{
    VEXA_RESOLVE(add_, add_arrays);
    VEXA_RESOLVE(subtract_, subtract_arrays);
    VEXA_RESOLVE(multiply_, multiply_arrays);
    symbol<void*>(library, "divide_arrays");
    VEXA_RESOLVE(transpose_, transpose_variant_array);
    VEXA_RESOLVE(swapaxes_, swapaxes_variant_array);
    symbol<void*>(library, "sqrt_array");
    symbol<void*>(library, "log_array");
    VEXA_RESOLVE(log10_, log10_array);
    symbol<void*>(library, "exp_array");
    symbol<void*>(library, "sin_array");
    symbol<void*>(library, "cos_array");
    symbol<void*>(library, "atan2_arrays");
    symbol<void*>(library, "pow_arrays");
    VEXA_RESOLVE(abs_, abs_array);
    VEXA_RESOLVE(real_, real_array);
    VEXA_RESOLVE(imag_, imag_array);
    VEXA_RESOLVE(angle_, angle_array);
    VEXA_RESOLVE(complexRotate_, complex_rotate_array);
}

namespace {

// Stops a null handle, such as that of a moved-from array, before it reaches the library. The
// position counts operands from 0.
void checkInput(VexaHandle handle, const char* operation, int position)
{
    if (handle == nullptr) {
        throw VexaException(
            1, std::string("Null pointer provided to ") + operation + " at position " + std::to_string(position));
    }
}

// Status check, null-result check and logging of a call that writes its result to an out-cell.
template <typename Call>
VexaHandle callWithOutCell(Call&& call, const char* operation, const char* logName)
{
    auto out = outCell<void*>();
    try {
        // The status is checked first so that a reported cause wins over the generic null-result
        // error with code 999.
        checkMath(call(out.get()));
        if (*out == nullptr) {
            throw VexaException(999, std::string("Operation ") + operation + " returned null pointer");
        }
    } catch (const std::exception& e) {
        // Logs and rethrows with a bare throw, which keeps the exception's own type for the
        // caller.
        logError(logName, e);
        throw;
    }
    return *out;
}

// For native functions that return the handle directly: with no status to check, a null result is
// logged and raised with code 999.
VexaHandle checkedResult(VexaHandle result, const char* operation)
{
    if (result == nullptr) {
        VexaException e(999, std::string("Operation ") + operation + " returned null pointer");
        logError(operation, e);
        throw e;
    }
    return result;
}

}  // namespace

VexaHandle VexaMathBindings::binary(BinaryFn fn, VexaHandle a, VexaHandle b, const char* operation,
                                    const char* logName) const
{
    // Both tests lie outside the logged call, so a null operand raises an exception without a log
    // entry.
    checkInput(a, operation, 0);
    checkInput(b, operation, 1);
    return callWithOutCell([&](void** out) { return fn(a, b, out); }, operation, logName);
}

// The callable takes the operand and the out-cell; it may be a resolved function pointer or a
// lambda that adds further arguments, as in complexRotateArray.
template <typename Call>
VexaHandle VexaMathBindings::unary(Call call, VexaHandle a, const char* operation, const char* logName) const
{
    checkInput(a, operation, 0);
    return callWithOutCell([&](void** out) { return call(a, out); }, operation, logName);
}

VexaHandle VexaMathBindings::add(VexaHandle a, VexaHandle b) const
{
    return binary(add_, a, b, "add", "add_arrays");
}

VexaHandle VexaMathBindings::subtract(VexaHandle a, VexaHandle b) const
{
    return binary(subtract_, a, b, "subtract", "subtract_arrays");
}

VexaHandle VexaMathBindings::multiply(VexaHandle a, VexaHandle b) const
{
    return binary(multiply_, a, b, "multiply", "multiply_arrays");
}

// Runs a binary array function with the scalar wrapped in a one-element array, so no separate
// native scalar functions are needed. A real scalar takes the element type of a: with an int32
// array, 2.5 is truncated to 2, and 3e9 raises InvalidArgumentError. The temporary is freed after
// the call; the result handle goes to the caller.
VexaHandle VexaMathBindings::scalarOp(BinaryFn fn, VexaHandle a, const Scalar& s, const char* operation,
                                      const char* logName) const
{
    const DType type = core_->getArrayDtype(a);
    VexaHandle temp = nullptr;
    if (const auto* c = std::get_if<Complex>(&s)) {
        // A Complex needs a complex operand whatever the type of a. Single precision is kept for
        // float32 and complex64; the rest, integers included, get complex128.
        const DType tempType =
            (type == DType::float32 || type == DType::complex64) ? DType::complex64 : DType::complex128;
        temp = core_->createArray({1}, *c, tempType);
    } else {
        // Integers pass through double as well, so those beyond 2^53 may be rounded.
        const double value =
            std::holds_alternative<double>(s) ? std::get<double>(s) : static_cast<double>(std::get<int64_t>(s));
        temp = core_->createArray({1}, value, type);
    }
    // Frees the temporary on both normal return and exception. Its destructor must swallow errors,
    // because a throw during unwinding would end the program.
    struct Release {
        const VexaCoreBindings* core;
        VexaHandle handle;
        ~Release()
        {
            try {
                core->freeArrayHandle(handle);
            } catch (...) {
                // A temporary that cannot be released is lost; the operation's own result stands.
            }
        }
    } release{core_, temp};
    return binary(fn, a, temp, operation, logName);
}

VexaHandle VexaMathBindings::addScalar(VexaHandle a, double x) const
{
    return scalarOp(add_, a, x, "add", "add_arrays");
}

VexaHandle VexaMathBindings::subtractScalar(VexaHandle a, const Scalar& s) const
{
    return scalarOp(subtract_, a, s, "subtract", "subtract_arrays");
}

VexaHandle VexaMathBindings::multiplyScalar(VexaHandle a, const Scalar& s) const
{
    return scalarOp(multiply_, a, s, "multiply", "multiply_arrays");
}

VexaHandle VexaMathBindings::transpose(VexaHandle a) const
{
    checkInput(a, "transpose", 0);
    // The native function returns the handle itself, so checkedResult is used and not the out-cell
    // path.
    return checkedResult(transpose_(a), "transpose");
}

// The axis numbers go to the library unchanged; a null result is how a refusal shows.
VexaHandle VexaMathBindings::swapAxes(VexaHandle a, int32_t axis1, int32_t axis2) const
{
    checkInput(a, "swapAxes", 0);
    return checkedResult(swapaxes_(a, axis1, axis2), "swapAxes");
}

VexaHandle VexaMathBindings::log10Array(VexaHandle a) const
{
    return unary(log10_, a, "log10", "log10_array");
}

VexaHandle VexaMathBindings::absArray(VexaHandle a) const
{
    return unary(abs_, a, "abs", "abs_array");
}

VexaHandle VexaMathBindings::realArray(VexaHandle a) const
{
    return unary(real_, a, "real", "real_array");
}

VexaHandle VexaMathBindings::imagArray(VexaHandle a) const
{
    return unary(imag_, a, "imag", "imag_array");
}

VexaHandle VexaMathBindings::angleArray(VexaHandle a) const
{
    return unary(angle_, a, "angle", "angle_array");
}

VexaHandle VexaMathBindings::complexRotateArray(VexaHandle a, double angle) const
{
    // The native call takes the angle between the operand and the out-cell, so the lambda binds it
    // to fit the two-argument form unary expects.
    return unary([this, angle](VexaHandle h, void** out) { return complexRotate_(h, angle, out); }, a, "complex_rotate",
                 "complex_rotate_array");
}

}  // namespace sondrix::arrays
