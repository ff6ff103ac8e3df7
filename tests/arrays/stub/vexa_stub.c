/* A stand-in for vexa_c_libs whose every call answers a status chosen by the test, so that the
 * binding's handling of failures can be driven. Arrays are float64 cells that report one element. */
#include <stdint.h>
#include <stdlib.h>

/* Exports the symbol even when the library is built with hidden visibility, so it can be looked up
   by name; the static helpers below stay internal. */
#define API __attribute__((visibility("default")))

/* These four settings are process-wide, unsynchronised, and keep their value until a setter
   changes them. A test that sets one has to put it back, or the next test in the same process
   inherits it. */
static int forced_status = 0;
static int null_results = 0;
static int dtype_code = 1;
static int text_status = 0;

/* Takes effect from the next call on. A nonzero status also stops free_array from releasing
   anything, so set it back to 0 before dropping handles that should really be freed. */
API void vexa_stub_set_status(int status)
{
    forced_status = status;
}
/* Reaches the functions that return a pointer and those built on binary() and unary(). The create
   functions ignore it and still hand out a cell. */
API void vexa_stub_set_null_results(int on)
{
    null_results = on;
}
/* The code is reported as given, without a check. It changes only what get_dtype answers: the
   storage is the same block of doubles for any code. */
API void vexa_stub_set_dtype(int code)
{
    dtype_code = code;
}
API void vexa_stub_set_text_status(int status)
{
    text_status = status;
}

/* Room for the few elements the binding writes through data pointers (e.g. histogram edges). */
static void* new_cell(void)
{
    /* 64 doubles are 512 bytes, zeroed so that a read before any write gives 0.0. The block
       belongs to whoever holds the handle and is released through free_array. */
    return calloc(64, sizeof(double));
}

static int create(void** out)
{
    /* A forced failure returns before out is written, so the caller's handle keeps the value it
       had before the call. */
    if (forced_status != 0) return forced_status;
    *out = new_cell();
    return 0;
}

/* The shape and the fill value are dropped: an array created with fill 5 still reads back 0. */
API int create_float32_array(int n, const int64_t* s, float f, void** out)
{
    (void)n;
    (void)s;
    (void)f;
    return create(out);
}
API int create_float64_array(int n, const int64_t* s, double f, void** out)
{
    (void)n;
    (void)s;
    (void)f;
    return create(out);
}
API int create_complex64_array(int n, const int64_t* s, float a, float b, void** out)
{
    (void)n;
    (void)s;
    (void)a;
    (void)b;
    return create(out);
}
API int create_complex128_array(int n, const int64_t* s, double a, double b, void** out)
{
    (void)n;
    (void)s;
    (void)a;
    (void)b;
    return create(out);
}
API int create_int32_array(int n, const int64_t* s, int32_t f, void** out)
{
    (void)n;
    (void)s;
    (void)f;
    return create(out);
}
API int create_int64_array(int n, const int64_t* s, int64_t f, void** out)
{
    (void)n;
    (void)s;
    (void)f;
    return create(out);
}
API int create_uninitialized_array(int t, int n, const int64_t* s, void** out)
{
    (void)t;
    (void)n;
    (void)s;
    return create(out);
}
API int free_array(void* a)
{
    /* Under a forced failure the cell stays allocated and the handle stays usable, so it can be
       freed again once the status is back to 0. */
    if (forced_status == 0) free(a);
    return forced_status;
}
/* The output is written even when a failure is forced, so a caller has to look at the status and
   not at the value to notice the error. */
API int get_ndim(void* a, int* out)
{
    (void)a;
    *out = 1;
    return forced_status;
}
API int get_size(void* a, int* out)
{
    (void)a;
    *out = 1;
    return forced_status;
}
API int get_shape(void* a, int64_t* out)
{
    (void)a;
    /* Writes a single dimension, which agrees with the 1 reported by get_ndim and get_size; a
       caller's buffer needs room for one entry. */
    out[0] = 1;
    return forced_status;
}
API int get_dtype(void* a, int* out)
{
    (void)a;
    *out = dtype_code;
    return forced_status;
}
/* There is no status here, so NULL is the sole sign of failure and forced_status has no influence.
   The result is a separate zeroed cell, not a view of a, and needs its own free_array. */
API void* transpose_variant_array(void* a)
{
    (void)a;
    return null_results ? NULL : new_cell();
}
API void* slice_variant_array(void* a, const int64_t* b, const int64_t* c, const int64_t* d, int n)
{
    (void)a;
    (void)b;
    (void)c;
    (void)d;
    (void)n;
    return null_results ? NULL : new_cell();
}
API int assign_array_to_slice(void* t, void* s, const int64_t* a, const int64_t* b, const int64_t* c, int n)
{
    (void)t;
    (void)s;
    (void)a;
    (void)b;
    (void)c;
    (void)n;
    return forced_status;
}
API int assign_scalar_to_slice(void* t, double v, const int64_t* a, const int64_t* b, const int64_t* c, int n)
{
    (void)t;
    (void)v;
    (void)a;
    (void)b;
    (void)c;
    (void)n;
    return forced_status;
}
API int array_to_string(void* a, char** text, int* len)
{
    (void)a;
    *text = NULL;
    *len = 0;
    /* The text status has precedence: with text 3 and forced 5 the answer is 3, with text 0 and
       forced 5 it is 5. With both 0 the call succeeds with a NULL text of length 0. */
    return text_status ? text_status : forced_status;
}
API int reshape_array(void* a, const int64_t* s, int n)
{
    (void)a;
    (void)s;
    (void)n;
    return forced_status;
}
API int set_element_float64(void* a, int64_t i, double v)
{
    (void)i;
    /* The index is ignored, so a write to index 7 lands in the first element. Nothing is stored
       under a forced failure. */
    if (forced_status == 0) *(double*)a = v;
    return forced_status;
}
/* Reads the first element whatever the index is. The cell is dereferenced before the status is
   returned, so a must be a live handle even when a failure is forced. */
API int get_element_float64(void* a, int64_t i, double* out)
{
    (void)i;
    *out = *(double*)a;
    return forced_status;
}
/* Accepts the value without storing it: setting 7 and reading it back through get_element_int64
   gives 0. The complex and multi-dimensional pairs behave the same way. */
API int set_element_int64(void* a, int64_t i, int64_t v)
{
    (void)a;
    (void)i;
    (void)v;
    return forced_status;
}
API int get_element_int64(void* a, int64_t i, int64_t* out)
{
    (void)a;
    (void)i;
    *out = 0;
    return forced_status;
}
API int set_element_complex128(void* a, int64_t i, double r, double m)
{
    (void)a;
    (void)i;
    (void)r;
    (void)m;
    return forced_status;
}
API int get_element_complex128(void* a, int64_t i, double* r, double* m)
{
    (void)a;
    (void)i;
    *r = 0;
    *m = 0;
    return forced_status;
}
API int set_element_multidim(void* a, int n, const int64_t* i, double v)
{
    (void)a;
    (void)n;
    (void)i;
    (void)v;
    return forced_status;
}
API int get_element_multidim(void* a, int n, const int64_t* i, double* out)
{
    (void)a;
    (void)n;
    (void)i;
    *out = 0;
    return forced_status;
}
/* The pointer is the cell itself and not a copy, so it is valid until free_array. The 512 bytes
   hold 128 floats or int32 values, 64 doubles or int64 values, or 32 complex128 values. */
API int get_data_pointer_float32(void* a, float** out)
{
    *out = (float*)a;
    return forced_status;
}
API int get_data_pointer_float64(void* a, double** out)
{
    *out = (double*)a;
    return forced_status;
}
API int get_data_pointer_int32(void* a, int32_t** out)
{
    *out = (int32_t*)a;
    return forced_status;
}
API int get_data_pointer_int64(void* a, int64_t** out)
{
    *out = (int64_t*)a;
    return forced_status;
}
API int get_data_pointer_complex64(void* a, float** out)
{
    *out = (float*)a;
    return forced_status;
}
API int get_data_pointer_complex128(void* a, double** out)
{
    *out = (double*)a;
    return forced_status;
}

static int binary(void* a, void* b, void** out)
{
    (void)a;
    (void)b;
    /* Gives three outcomes: a nonzero status with out untouched, status 0 with a new cell, and
       status 0 with a NULL result, which a caller that checks only the status would miss. */
    if (forced_status == 0) *out = null_results ? NULL : new_cell();
    return forced_status;
}
static int unary(void* a, void** out)
{
    (void)a;
    if (forced_status == 0) *out = null_results ? NULL : new_cell();
    return forced_status;
}

API int add_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out);
}
API int subtract_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out);
}
API int multiply_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out);
}
API int divide_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out);
}
API int atan2_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out);
}
#ifndef STUB_WITHOUT_POW
/* Defining STUB_WITHOUT_POW builds a library that lacks just this symbol, so a lookup by name
   fails for it while the others still resolve. */
API int pow_arrays(void* a, void* b, void** out)
{
    return binary(a, b, out);
}
#endif
API void* swapaxes_variant_array(void* a, int32_t x, int32_t y)
{
    (void)a;
    (void)x;
    (void)y;
    return null_results ? NULL : new_cell();
}
API int sqrt_array(void* a, void** out)
{
    return unary(a, out);
}
API int log_array(void* a, void** out)
{
    return unary(a, out);
}
API int log10_array(void* a, void** out)
{
    return unary(a, out);
}
API int exp_array(void* a, void** out)
{
    return unary(a, out);
}
API int sin_array(void* a, void** out)
{
    return unary(a, out);
}
API int cos_array(void* a, void** out)
{
    return unary(a, out);
}
API int abs_array(void* a, void** out)
{
    return unary(a, out);
}
API int real_array(void* a, void** out)
{
    return unary(a, out);
}
API int imag_array(void* a, void** out)
{
    return unary(a, out);
}
API int angle_array(void* a, void** out)
{
    return unary(a, out);
}
API int complex_rotate_array(void* a, double angle, void** out)
{
    (void)angle;
    return unary(a, out);
}

/* Each call allocates anew, so two results never share storage and each has to be freed. */
static void* per_call(void)
{
    return null_results ? NULL : new_cell();
}
API void* nanmin_variant_array(void* a, const int64_t* x, int n)
{
    (void)a;
    (void)x;
    (void)n;
    return per_call();
}
API void* nanmax_variant_array(void* a, const int64_t* x, int n)
{
    (void)a;
    (void)x;
    (void)n;
    return per_call();
}
API void* nanmean_variant_array(void* a, const int64_t* x, int n)
{
    (void)a;
    (void)x;
    (void)n;
    return per_call();
}
API void* min_variant_array(void* a)
{
    (void)a;
    return per_call();
}
API void* max_variant_array(void* a)
{
    (void)a;
    return per_call();
}
API void* normalize_variant_array(void* a)
{
    (void)a;
    return per_call();
}
API void* rfft_variant_array(void* a, int32_t o)
{
    (void)a;
    (void)o;
    return per_call();
}
API void* rfft2_variant_array(void* a, int32_t o)
{
    (void)a;
    (void)o;
    return per_call();
}
API void* histogram_count_lin_bins(void* a, double lo, double hi, int n)
{
    (void)a;
    (void)lo;
    (void)hi;
    (void)n;
    return per_call();
}
API const char* get_last_error_message(void)
{
    /* A string literal with static storage: the caller must not free it. The text is the same for
       every status, and also when nothing has failed. */
    return "stub failure";
}
