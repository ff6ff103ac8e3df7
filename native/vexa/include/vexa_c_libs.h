/* vexa_c_libs: n-dimensional arrays of six element types behind opaque handles.
 *
 * Element type codes: 0 float32, 1 float64, 2 complex64, 3 complex128, 4 int32, 5 int64.
 * Elements are stored contiguously in row-major order. Out-parameters are written only on success.
 * Functions returning a handle directly return NULL on failure; get_last_error_message() then
 * describes the failure (per thread, until the next failure on that thread).
 * THREADING: an array may be used by one thread at a time; distinct arrays may be used concurrently.
 */
#ifndef VEXA_C_LIBS_H
#define VEXA_C_LIBS_H

#include <stdint.h>

#if defined(VEXA_BUILDING_LIBRARY)
#define VEXA_API __attribute__((visibility("default")))
#else
#define VEXA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum vexa_status_t {
    VEXA_OK = 0,
    VEXA_ERR_INVALID_ARG = -1,
    VEXA_ERR_MEMORY_ALLOCATION = -2,
    VEXA_ERR_DIMENSION_MISMATCH = -3,
    VEXA_ERR_TYPE_MISMATCH = -4,
    VEXA_ERR_OUT_OF_BOUNDS = -5,
    VEXA_ERR_RUNTIME = -6,
    VEXA_ERR_NULL_POINTER = -7
} vexa_status_t;

/* Creation and release */
VEXA_API int create_float32_array(int ndim, const int64_t* shape, float fill, void** out);
VEXA_API int create_float64_array(int ndim, const int64_t* shape, double fill, void** out);
VEXA_API int create_complex64_array(int ndim, const int64_t* shape, float fill_re, float fill_im, void** out);
VEXA_API int create_complex128_array(int ndim, const int64_t* shape, double fill_re, double fill_im, void** out);
VEXA_API int create_int32_array(int ndim, const int64_t* shape, int32_t fill, void** out);
VEXA_API int create_int64_array(int ndim, const int64_t* shape, int64_t fill, void** out);
/* An array of the element type code whose elements are unspecified until written: for a target that is
 * overwritten whole right away (a file read), which then costs no pass to clear it. */
VEXA_API int create_uninitialized_array(int dtype, int ndim, const int64_t* shape, void** out);
VEXA_API int free_array(void* array);

/* Shape and type */
VEXA_API int get_ndim(void* array, int* out);
VEXA_API int get_size(void* array, int* out);
VEXA_API int get_shape(void* array, int64_t* out);
VEXA_API int get_dtype(void* array, int* out);
VEXA_API int reshape_array(void* array, const int64_t* shape, int ndim);

/* Selection by starts, stops and steps (start == stop selects the single position start) */
VEXA_API void* slice_variant_array(void* array, const int64_t* starts, const int64_t* stops, const int64_t* steps,
                                   int n);
VEXA_API int assign_array_to_slice(void* target, void* source, const int64_t* starts, const int64_t* stops,
                                   const int64_t* steps, int n);
VEXA_API int assign_scalar_to_slice(void* target, double value, const int64_t* starts, const int64_t* stops,
                                    const int64_t* steps, int n);

/* Text form; *text stays owned by the array until its next text request or its release */
VEXA_API int array_to_string(void* array, char** text, int* length);

/* Elements */
VEXA_API int set_element_float64(void* array, int64_t flat_index, double value);
VEXA_API int get_element_float64(void* array, int64_t flat_index, double* out);
VEXA_API int set_element_int64(void* array, int64_t flat_index, int64_t value);
VEXA_API int get_element_int64(void* array, int64_t flat_index, int64_t* out);
VEXA_API int set_element_complex128(void* array, int64_t flat_index, double re, double im);
VEXA_API int get_element_complex128(void* array, int64_t flat_index, double* re, double* im);
VEXA_API int set_element_multidim(void* array, int ndim, const int64_t* index, double value);
VEXA_API int get_element_multidim(void* array, int ndim, const int64_t* index, double* out);

/* Data pointers: the first element of the contiguous row-major storage */
VEXA_API int get_data_pointer_float32(void* array, float** out);
VEXA_API int get_data_pointer_float64(void* array, double** out);
VEXA_API int get_data_pointer_int32(void* array, int32_t** out);
VEXA_API int get_data_pointer_int64(void* array, int64_t** out);
VEXA_API int get_data_pointer_complex64(void* array, float** out);
VEXA_API int get_data_pointer_complex128(void* array, double** out);

/* Element-wise arithmetic: b has a's shape or is a one-element array; numpy's type promotion */
VEXA_API int add_arrays(void* a, void* b, void** out);
VEXA_API int subtract_arrays(void* a, void* b, void** out);
VEXA_API int multiply_arrays(void* a, void* b, void** out);
VEXA_API int divide_arrays(void* a, void* b, void** out);
VEXA_API int atan2_arrays(void* a, void* b, void** out);
VEXA_API int pow_arrays(void* a, void* b, void** out);

/* Rearrangement (new arrays) */
VEXA_API void* transpose_variant_array(void* a);
VEXA_API void* swapaxes_variant_array(void* a, int32_t axis1, int32_t axis2);

/* Element-wise functions (new arrays) */
VEXA_API int sqrt_array(void* a, void** out);
VEXA_API int log_array(void* a, void** out);
VEXA_API int log10_array(void* a, void** out);
VEXA_API int exp_array(void* a, void** out);
VEXA_API int sin_array(void* a, void** out);
VEXA_API int cos_array(void* a, void** out);
VEXA_API int abs_array(void* a, void** out);
VEXA_API int real_array(void* a, void** out);
VEXA_API int imag_array(void* a, void** out);
VEXA_API int angle_array(void* a, void** out);
VEXA_API int complex_rotate_array(void* a, double angle, void** out);

/* Reductions (new arrays; NULL on failure) */
VEXA_API void* nanmin_variant_array(void* a, const int64_t* axes, int n);
VEXA_API void* nanmax_variant_array(void* a, const int64_t* axes, int n);
VEXA_API void* nanmean_variant_array(void* a, const int64_t* axes, int n);
VEXA_API void* min_variant_array(void* a);
VEXA_API void* max_variant_array(void* a);
VEXA_API void* normalize_variant_array(void* a);

/* Transforms and histograms (new arrays; NULL on failure) */
VEXA_API void* rfft_variant_array(void* a, int32_t option);
VEXA_API void* rfft2_variant_array(void* a, int32_t option);
VEXA_API void* histogram_count_lin_bins(void* a, double min, double max, int nbins);

VEXA_API const char* get_last_error_message(void);

#ifdef __cplusplus
}
#endif

#endif /* VEXA_C_LIBS_H */
