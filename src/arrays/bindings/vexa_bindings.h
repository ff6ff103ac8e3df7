// The binding to the native array library: loading, the core and maths tables, status and error handling.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrays/base/dtype.h"
#include "arrays/base/errors.h"
#include "vexa_c_libs.h"

namespace sondrix::arrays {

using VexaHandle = void*;

// Maps a returned integer to its member; other values raise InvalidArgumentError
// "Unknown value for vexa_status_t: <value>".
vexa_status_t vexaStatusFromValue(int value);
std::string vexaStatusName(vexa_status_t status);  // "VEXA_ERR_OUT_OF_BOUNDS"
std::string toString(vexa_status_t status);        // "vexa_status_t.VEXA_ERR_OUT_OF_BOUNDS"

// Writes "Error during <operation>: <text>" to the developer diagnostic log (name "vexa", level 1000).
void logError(const std::string& operation, const std::exception& error);

// The developer diagnostic log: a debugging channel on standard error, separate from the log files.
// THREADING: thread-safe.
namespace devlog {
using Sink = std::function<void(const std::string& name, int level, const std::string& message)>;
void write(const std::string& name, int level, const std::string& message);
// Replaces the output (tests); an empty sink restores standard error.
void setSinkForTesting(Sink sink);
}  // namespace devlog

// Creation, release, shape, type, elements, selection, assignment, reshaping, data pointers, text.
// Every failure status raises ArrayError "VEXA Error: <member> (<value>)"; nothing is logged.
// THREADING: immutable after construction; the calls run on the caller's (worker) thread.
class VexaCoreBindings {
public:
    explicit VexaCoreBindings(void* library);

    // fill: for real types the number, for complex types (re, im), for integer types the number truncated.
    VexaHandle createArray(const std::vector<int64_t>& shape, const Scalar& fill, DType dtype) const;
    // Elements unspecified until written (a target that a read overwrites whole).
    VexaHandle createUninitialized(const std::vector<int64_t>& shape, DType dtype) const;
    void freeArrayHandle(VexaHandle handle) const;
    int getArrayNdim(VexaHandle handle) const;
    int getArraySize(VexaHandle handle) const;
    std::vector<int64_t> getArrayShape(VexaHandle handle) const;
    DType getArrayDtype(VexaHandle handle) const;

    double getArrayElement(VexaHandle handle, int64_t index) const;
    int64_t getArrayElementInt64(VexaHandle handle, int64_t index) const;
    Complex getArrayElementComplex128(VexaHandle handle, int64_t index) const;
    void setArrayElement(VexaHandle handle, int64_t index, double value) const;
    void setArrayElementInt64(VexaHandle handle, int64_t index, int64_t value) const;
    void setArrayElementComplex128(VexaHandle handle, int64_t index, double re, double im) const;
    double getArrayElementMultidim(VexaHandle handle, const std::vector<int64_t>& indices) const;

    // The three lists must have equal length (InvalidArgumentError otherwise), one entry per axis.
    VexaHandle sliceArray(VexaHandle handle, const std::vector<int64_t>& starts, const std::vector<int64_t>& stops,
                          const std::vector<int64_t>& steps) const;
    void assignArrayToSliceOp(VexaHandle target, VexaHandle source, const std::vector<int64_t>& starts,
                              const std::vector<int64_t>& stops, const std::vector<int64_t>& steps) const;
    void assignScalarToSliceOp(VexaHandle target, const std::vector<int64_t>& starts, const std::vector<int64_t>& stops,
                               const std::vector<int64_t>& steps, double value) const;
    void reshape(VexaHandle handle, const std::vector<int64_t>& shape) const;

    float* getDataPointerF32(VexaHandle handle) const;
    double* getDataPointerF64(VexaHandle handle) const;
    std::complex<float>* getDataPointerC64(VexaHandle handle) const;
    std::complex<double>* getDataPointerC128(VexaHandle handle) const;
    int32_t* getDataPointerI32(VexaHandle handle) const;
    int64_t* getDataPointerI64(VexaHandle handle) const;

    std::string arrayToString(VexaHandle handle) const;

private:
    decltype(&::create_float32_array) createFloat32_;
    decltype(&::create_float64_array) createFloat64_;
    decltype(&::create_complex64_array) createComplex64_;
    decltype(&::create_complex128_array) createComplex128_;
    decltype(&::create_int32_array) createInt32_;
    decltype(&::create_int64_array) createInt64_;
    decltype(&::create_uninitialized_array) createUninitialized_;
    decltype(&::free_array) freeArray_;
    decltype(&::get_ndim) getNdim_;
    decltype(&::get_size) getSize_;
    decltype(&::get_shape) getShape_;
    decltype(&::get_dtype) getDtype_;
    decltype(&::slice_variant_array) sliceVariantArray_;
    decltype(&::assign_array_to_slice) assignArrayToSlice_;
    decltype(&::assign_scalar_to_slice) assignScalarToSlice_;
    decltype(&::array_to_string) arrayToString_;
    decltype(&::reshape_array) reshapeArray_;
    decltype(&::set_element_float64) setElementFloat64_;
    decltype(&::get_element_float64) getElementFloat64_;
    decltype(&::set_element_int64) setElementInt64_;
    decltype(&::get_element_int64) getElementInt64_;
    decltype(&::set_element_complex128) setElementComplex128_;
    decltype(&::get_element_complex128) getElementComplex128_;
    decltype(&::get_element_multidim) getElementMultidim_;
    decltype(&::get_data_pointer_float32) getDataPointerFloat32_;
    decltype(&::get_data_pointer_float64) getDataPointerFloat64_;
    decltype(&::get_data_pointer_int32) getDataPointerInt32_;
    decltype(&::get_data_pointer_int64) getDataPointerInt64_;
    decltype(&::get_data_pointer_complex64) getDataPointerComplex64_;
    decltype(&::get_data_pointer_complex128) getDataPointerComplex128_;
};

// Element-wise arithmetic, transposition, axis exchange and element-wise functions. Failures raise
// VexaException; status and null-result failures are also written with logError.
// THREADING: immutable after construction; the calls run on the caller's (worker) thread.
class VexaMathBindings {
public:
    VexaMathBindings(void* library, const VexaCoreBindings& core);

    VexaHandle add(VexaHandle a, VexaHandle b) const;
    VexaHandle subtract(VexaHandle a, VexaHandle b) const;
    VexaHandle multiply(VexaHandle a, VexaHandle b) const;
    VexaHandle addScalar(VexaHandle a, double x) const;
    VexaHandle subtractScalar(VexaHandle a, const Scalar& s) const;
    VexaHandle multiplyScalar(VexaHandle a, const Scalar& s) const;
    VexaHandle transpose(VexaHandle a) const;
    VexaHandle swapAxes(VexaHandle a, int32_t axis1, int32_t axis2) const;
    VexaHandle log10Array(VexaHandle a) const;
    VexaHandle absArray(VexaHandle a) const;
    VexaHandle realArray(VexaHandle a) const;
    VexaHandle imagArray(VexaHandle a) const;
    VexaHandle angleArray(VexaHandle a) const;
    VexaHandle complexRotateArray(VexaHandle a, double angle) const;

private:
    using BinaryFn = int (*)(void*, void*, void**);
    using UnaryFn = int (*)(void*, void**);
    VexaHandle binary(BinaryFn fn, VexaHandle a, VexaHandle b, const char* operation, const char* logName) const;
    VexaHandle scalarOp(BinaryFn fn, VexaHandle a, const Scalar& s, const char* operation, const char* logName) const;
    template <typename Call>
    VexaHandle unary(Call call, VexaHandle a, const char* operation, const char* logName) const;

    const VexaCoreBindings* core_;
    BinaryFn add_;
    BinaryFn subtract_;
    BinaryFn multiply_;
    decltype(&::transpose_variant_array) transpose_;
    decltype(&::swapaxes_variant_array) swapaxes_;
    UnaryFn log10_;
    UnaryFn abs_;
    UnaryFn real_;
    UnaryFn imag_;
    UnaryFn angle_;
    decltype(&::complex_rotate_array) complexRotate_;
};

// The loaded library and its two tables: one shared instance, created on first use. A failed load
// stores nothing, so the next use tries again. The library is never closed.
// THREADING: created and used on the plot engine's worker thread only; not locked.
class VexaBindings {
public:
    static VexaBindings& instance();

    const VexaCoreBindings& core() const { return *core_; }
    const VexaMathBindings& math() const { return *math_; }
    void* library() const { return library_; }

    // A symbol looked up anew on each call; a missing one raises ArrayError with the loader's text.
    void* resolve(const char* symbol) const;
    // get_last_error_message of the library, resolved at this moment.
    std::string lastErrorMessage() const;

    // Tests: the names the loader tries first (empty: the default) and dropping the shared instance.
    // A dropped instance stays alive for the arrays that still use it.
    static void setLoaderNamesForTesting(std::vector<std::string> names);
    static void resetForTesting();

private:
    explicit VexaBindings(void* library);

    void* library_;
    std::unique_ptr<VexaCoreBindings> core_;
    std::unique_ptr<VexaMathBindings> math_;
};

}  // namespace sondrix::arrays
