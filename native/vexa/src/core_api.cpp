// Creation, release, shape, elements, selection, assignment, reshaping, data pointers and text.
#include <charconv>
#include <cstring>
#include <functional>

#include "vexa_array.h"

using namespace vexa;

namespace {

// Shared body of the six typed create functions. The extents are checked before any storage is
// made, and *out is assigned as the last step, so a failed call leaves the caller's handle as it
// was.
template <typename T>
int createFilled(int ndim, const int64_t* shape, T fill, void** out)
{
    return guarded([&] {
        if (out == nullptr) {
            throw Failure(VEXA_ERR_NULL_POINTER, "null out-parameter");
        }
        const Shape extents = shapeFromC(ndim, shape);
        // A zero fill (the usual one, for arrays that are read into right away) takes memory that is zero
        // already instead of writing every element.
        const T zero{};
        // The test compares bytes, not values: -0.0 equals 0.0 but has its sign bit set, so it
        // goes through the fill below and keeps its sign. A complex fill counts as zero only when
        // both of its parts are positive zero.
        if (std::memcmp(&fill, &zero, sizeof(T)) == 0) {
            *out = newHandle(makeZeroedStorage<T>(extents));
            return;
        }
        auto values = makeStorage<T>(extents);
        std::fill(values.begin(), values.end(), fill);
        *out = newHandle(std::move(values));
    });
}

// Reports a null out-parameter by throwing, so it belongs inside a guarded body and before the
// first write through the pointer.
template <typename T>
void requireOut(T* out)
{
    if (out == nullptr) {
        throw Failure(VEXA_ERR_NULL_POINTER, "null out-parameter");
    }
}

// Accepts 0 up to size - 1. Negative positions are rejected rather than counted from the end, and
// an empty array rejects every index.
std::size_t checkedFlat(const Array& a, int64_t index)
{
    const std::size_t size = sizeOf(a);
    if (index < 0 || static_cast<std::size_t>(index) >= size) {
        throw Failure(VEXA_ERR_OUT_OF_BOUNDS,
                      "flat index " + std::to_string(index) + " out of bounds for size " + std::to_string(size));
    }
    return static_cast<std::size_t>(index);
}

// Turns one index per axis into a row-major flat position. On shape (2, 3, 4) the index (1, 2, 3)
// becomes 1, then 1 * 3 + 2 = 5, then 5 * 4 + 3 = 23, the last of the 24 elements.
std::size_t checkedMultidim(const Array& a, int ndim, const int64_t* index)
{
    const Shape shape = shapeOf(a);
    // The axis count has to match exactly, because the loop below reads ndim entries from both
    // index and shape.
    if (ndim != static_cast<int>(shape.size())) {
        throw Failure(VEXA_ERR_DIMENSION_MISMATCH, "index of " + std::to_string(ndim) + " axes on an array of " +
                                                       std::to_string(shape.size()) + " axes");
    }
    if (index == nullptr) {
        throw Failure(VEXA_ERR_NULL_POINTER, "null index");
    }
    std::size_t flat = 0;
    for (int i = 0; i < ndim; ++i) {
        if (index[i] < 0 || static_cast<std::size_t>(index[i]) >= shape[i]) {
            throw Failure(VEXA_ERR_OUT_OF_BOUNDS, "index " + std::to_string(index[i]) + " out of bounds for axis " +
                                                      std::to_string(i) + " with extent " + std::to_string(shape[i]));
        }
        flat = flat * shape[i] + static_cast<std::size_t>(index[i]);
    }
    return flat;
}

// Writes one value converted to the array's own element type. The position is not checked here:
// callers pass the result of checkedFlat or checkedMultidim.
template <typename V>
void setElement(Array& a, std::size_t flat, V value)
{
    visitArray(a, [&](auto& x) {
        using T = typename std::decay_t<decltype(x)>::value_type;
        x.data()[flat] = convertValue<T>(value);
    });
}

double elementAsDouble(Array& a, std::size_t flat)
{
    // Converting inside the visitor gives the same return type, double, for each element type the
    // array may hold.
    return visitArray(a, [&](auto& x) { return convertValue<double>(x.data()[flat]); });
}

// Visits the selected runs along the last axis in row-major order: fn(first, count, step) with the
// flat index of the run's first position and the distance between its positions.
template <typename Fn>
void forEachRun(const Shape& shape, const std::vector<AxisSelection>& sel, Fn&& fn)
{
    const std::size_t nd = shape.size();
    // One empty axis makes the whole selection empty. Leaving here also protects the loop below,
    // which calls fn before testing anything and relies on count - 1 when it rewinds an axis.
    for (const auto& s : sel) {
        if (s.count == 0) {
            return;
        }
    }
    // Distance in elements between neighbours on each axis: shape (2, 3, 4) gives 12, 4, 1.
    std::vector<std::size_t> strides(nd, 1);
    // The condition compares i before lowering it, so the body sees nd - 1 down to 1 and i - 1
    // stays in range. With one axis it does not run at all.
    for (std::size_t i = nd; i-- > 1;) {
        strides[i - 1] = strides[i] * shape[i];
    }
    std::vector<std::size_t> counter(nd, 0);
    // Flat index of the first selected position. From here on it is only adjusted by steps, never
    // recomputed from the counters.
    std::size_t base = 0;
    for (std::size_t i = 0; i < nd; ++i) {
        base += sel[i].start * strides[i];
    }
    const auto& last = sel[nd - 1];
    const std::size_t lastStep = last.step * strides[nd - 1];
    while (true) {
        fn(base, last.count, lastStep);
        // Advance the odometer over every axis but the last.
        std::size_t axis = nd - 1;
        // Starts at the axis before the last and carries leftwards. Selecting all of shape (2, 3,
        // 4) yields bases 0, 4, 8; then axis 1 rewinds by 8, axis 0 adds 12, and 12, 16, 20
        // follow.
        while (axis-- > 0) {
            if (++counter[axis] < sel[axis].count) {
                base += sel[axis].step * strides[axis];
                break;
            }
            // The axis has moved count - 1 steps since its counter was 0, so exactly that distance
            // is taken back before the carry.
            base -= (sel[axis].count - 1) * sel[axis].step * strides[axis];
            counter[axis] = 0;
        }
        // When every axis has wrapped, the final test of axis-- still decrements 0, leaving the
        // largest std::size_t. After a break the axis is a real one and the next run follows. An
        // array of one axis ends here after its single run.
        if (axis == static_cast<std::size_t>(-1)) {
            return;
        }
    }
}

// Each axis stays in the result, even when only one position is selected, so a slice has as many
// axes as its array.
Shape regionShape(const std::vector<AxisSelection>& sel)
{
    Shape out;
    for (const auto& s : sel) {
        out.push_back(s.count);
    }
    return out;
}

// Drops extents of 1 so that shapes differing only in those compare equal: (3, 1, 4) and (3, 4)
// both give (3, 4). Extents of 0 are kept.
Shape squeezed(const Shape& shape)
{
    Shape out;
    for (auto e : shape) {
        if (e != 1) {
            out.push_back(e);
        }
    }
    return out;
}

// Shortest round-trip text of a real.
template <typename R>
std::string realText(R v)
{
    // Handles nan and the infinities before the formatting, so the point added at the end only
    // ever concerns finite numbers.
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    }
    char buf[64];
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    // Marks whole numbers as reals: 3 is formatted as "3" and becomes "3.", while "0.5" and
    // "1e+20" stay as they are.
    if (s.find_first_of(".en") == std::string::npos) {
        s += ".";
    }
    return s;
}

template <typename T>
std::string elementText(const T& v)
{
    if constexpr (isComplexV<T>) {
        // The sign is read from the text, not the value, so a negative zero keeps its minus and
        // nan gets a plus. 1 - 2i becomes "1.-2.j" and 1 + 2i becomes "1.+2.j".
        std::string im = realText(v.imag());
        if (im[0] != '-') {
            im = "+" + im;
        }
        return realText(v.real()) + im + "j";
    } else if constexpr (std::is_floating_point_v<T>) {
        return realText(v);
    } else {
        // Integers get no trailing point, which tells them apart from whole reals in the output.
        return std::to_string(v);
    }
}

// numpy-like nested brackets; long axes show their first and last three entries.
template <typename T>
void appendText(std::string& out, const T* data, const Shape& shape, std::size_t axis, std::size_t offset,
                bool summarize)
{
    const std::size_t extent = shape[axis];
    // Number of elements below one position of this axis, which is how far the offset moves for
    // each nested row.
    std::size_t stride = 1;
    for (std::size_t i = axis + 1; i < shape.size(); ++i) {
        stride *= shape[i];
    }
    out += '[';
    // Entries of the last axis are separated by a space. Outer axes start a new line, indented by
    // one space for each bracket still open, so rows line up.
    const std::string separator = axis + 1 == shape.size() ? " " : "\n" + std::string(axis + 1, ' ');
    for (std::size_t i = 0; i < extent; ++i) {
        // With extent 10 this prints entries 0, 1, 2, the dots, then 7, 8, 9. The limit is 6
        // because the first and last three already cover such an axis; at 7 only entry 3 is left
        // out.
        if (summarize && extent > 6 && i == 3) {
            out += "..." + separator;
            i = extent - 3;
        }
        if (axis + 1 == shape.size()) {
            out += elementText(data[offset + i]);
        } else {
            appendText(out, data, shape, axis + 1, offset + i * stride, summarize);
        }
        // Testing i after the jump keeps the separator from following the last entry.
        if (i + 1 < extent) {
            out += separator;
        }
    }
    out += ']';
}

}  // namespace

extern "C" {

// The typed create functions only name the element type; checking, filling and error reporting
// happen in createFilled.
VEXA_API int create_float32_array(int ndim, const int64_t* shape, float fill, void** out)
{
    return createFilled<float>(ndim, shape, fill, out);
}

VEXA_API int create_float64_array(int ndim, const int64_t* shape, double fill, void** out)
{
    return createFilled<double>(ndim, shape, fill, out);
}

VEXA_API int create_complex64_array(int ndim, const int64_t* shape, float fill_re, float fill_im, void** out)
{
    // Both parts go into one complex fill value, so the zero shortcut applies to the pair as a
    // whole.
    return createFilled<c64>(ndim, shape, c64(fill_re, fill_im), out);
}

VEXA_API int create_complex128_array(int ndim, const int64_t* shape, double fill_re, double fill_im, void** out)
{
    return createFilled<c128>(ndim, shape, c128(fill_re, fill_im), out);
}

VEXA_API int create_int32_array(int ndim, const int64_t* shape, int32_t fill, void** out)
{
    return createFilled<int32_t>(ndim, shape, fill, out);
}

VEXA_API int create_int64_array(int ndim, const int64_t* shape, int64_t fill, void** out)
{
    return createFilled<int64_t>(ndim, shape, fill, out);
}

// The code is a run-time value, so each case picks the storage type itself. An unknown code throws
// before *out is touched.
VEXA_API int create_uninitialized_array(int dtype, int ndim, const int64_t* shape, void** out)
{
    return guarded([&] {
        if (out == nullptr) {
            throw Failure(VEXA_ERR_NULL_POINTER, "null out-parameter");
        }
        const Shape extents = shapeFromC(ndim, shape);
        switch (dtype) {
            case 0:
                *out = newHandle(makeStorage<float>(extents));
                break;
            case 1:
                *out = newHandle(makeStorage<double>(extents));
                break;
            case 2:
                *out = newHandle(makeStorage<c64>(extents));
                break;
            case 3:
                *out = newHandle(makeStorage<c128>(extents));
                break;
            case 4:
                *out = newHandle(makeStorage<int32_t>(extents));
                break;
            case 5:
                *out = newHandle(makeStorage<int64_t>(extents));
                break;
            default:
                throw Failure(VEXA_ERR_INVALID_ARG, "unknown element type code " + std::to_string(dtype));
        }
    });
}

VEXA_API int free_array(void* array)
{
    // Ends the life of the handle and of the text that array_to_string handed out from it, so
    // neither may be used afterwards.
    return guarded([&] { delete &arrayOf(array); });
}

VEXA_API int get_ndim(void* array, int* out)
{
    return guarded([&] {
        requireOut(out);
        *out = static_cast<int>(shapeOf(arrayOf(array)).size());
    });
}

VEXA_API int get_size(void* array, int* out)
{
    return guarded([&] {
        requireOut(out);
        *out = static_cast<int>(sizeOf(arrayOf(array)));
    });
}

// No length is passed, so the caller must provide room for as many entries as get_ndim reports.
VEXA_API int get_shape(void* array, int64_t* out)
{
    return guarded([&] {
        requireOut(out);
        const Shape shape = shapeOf(arrayOf(array));
        for (std::size_t i = 0; i < shape.size(); ++i) {
            out[i] = static_cast<int64_t>(shape[i]);
        }
    });
}

VEXA_API int get_dtype(void* array, int* out)
{
    return guarded([&] {
        requireOut(out);
        *out = static_cast<int>(codeOf(arrayOf(array)));
    });
}

// Changes the array behind the handle instead of making a new one. Only the extents change: (2, 6)
// can become (3, 4), as both hold 12 elements.
VEXA_API int reshape_array(void* array, const int64_t* shape, int ndim)
{
    return guarded([&] {
        Array& a = arrayOf(array);
        const Shape newShape = shapeFromC(ndim, shape);
        std::size_t total = 1;
        for (auto e : newShape) {
            total *= e;
        }
        // Compared before the reshape, so a mismatch leaves the array with its old shape.
        if (total != sizeOf(a)) {
            throw Failure(VEXA_ERR_DIMENSION_MISMATCH, "cannot reshape an array of size " + std::to_string(sizeOf(a)) +
                                                           " into " + std::to_string(total) + " elements");
        }
        visitArray(a, [&](auto& x) { x.reshape(newShape); });
    });
}

// Gathers the selected elements into new storage, with the type of the source array and one extent
// per axis.
VEXA_API void* slice_variant_array(void* array, const int64_t* starts, const int64_t* stops, const int64_t* steps,
                                   int n)
{
    return guardedHandle([&]() -> void* {
        Array& a = arrayOf(array);
        const Shape shape = shapeOf(a);
        const auto sel = selectionOf(shape, starts, stops, steps, n);
        return visitArray(a, [&](auto& x) -> void* {
            using T = typename std::decay_t<decltype(x)>::value_type;
            auto out = makeStorage<T>(regionShape(sel));
            T* dst = out.data();
            const T* src = x.data();
            // Runs arrive in row-major order, the same order as the output, so dst only ever moves
            // forward by the length of each run.
            forEachRun(shape, sel, [&](std::size_t first, std::size_t count, std::size_t step) {
                const T* row = src + first;
                // A step of 1 means the run is contiguous and can be copied as one block.
                if (step == 1) {
                    std::copy(row, row + count, dst);
                } else {
                    std::size_t j = 0;
                    // Copies four elements per round, and the loop after it takes the remainder: a
                    // run of 10 is two rounds and then 2 single elements.
                    for (; j + 4 <= count; j += 4, row += 4 * step) {
                        const T v0 = row[0], v1 = row[step], v2 = row[2 * step], v3 = row[3 * step];
                        dst[j] = v0;
                        dst[j + 1] = v1;
                        dst[j + 2] = v2;
                        dst[j + 3] = v3;
                    }
                    for (; j < count; ++j, row += step) {
                        dst[j] = *row;
                    }
                }
                dst += count;
            });
            return newHandle(std::move(out));
        });
    });
}

VEXA_API int assign_array_to_slice(void* target, void* source, const int64_t* starts, const int64_t* stops,
                                   const int64_t* steps, int n)
{
    return guarded([&] {
        Array& t = arrayOf(target);
        Array& s = arrayOf(source);
        const Shape shape = shapeOf(t);
        const auto sel = selectionOf(shape, starts, stops, steps, n);
        const Shape region = regionShape(sel);
        const Shape sourceShape = shapeOf(s);
        // Axes of extent 1 are ignored, so a source of shape (4) fits a region of (1, 4). Nothing
        // is repeated to fill the region: a one-element source does not fit a region of four.
        if (sourceShape != region && squeezed(sourceShape) != squeezed(region)) {
            throw Failure(VEXA_ERR_DIMENSION_MISMATCH, "source shape does not match the selected region");
        }
        visitArray(t, [&](auto& tx) {
            using T = typename std::decay_t<decltype(tx)>::value_type;
            // Convert first, so a value that does not fit leaves the target untouched.
            const Arr<T> converted = visitArray(s, [&](auto& sx) -> Arr<T> { return convertStorage<T>(sx); });
            const T* src = converted.data();
            T* dst = tx.data();
            // The source is read straight through while the target positions jump by step. The
            // shape check above ensures both sides have the same number of elements.
            forEachRun(shape, sel, [&](std::size_t first, std::size_t count, std::size_t step) {
                for (std::size_t j = 0; j < count; ++j) {
                    dst[first + j * step] = src[j];
                }
                src += count;
            });
        });
    });
}

VEXA_API int assign_scalar_to_slice(void* target, double value, const int64_t* starts, const int64_t* stops,
                                    const int64_t* steps, int n)
{
    return guarded([&] {
        Array& t = arrayOf(target);
        const Shape shape = shapeOf(t);
        const auto sel = selectionOf(shape, starts, stops, steps, n);
        visitArray(t, [&](auto& tx) {
            using T = typename std::decay_t<decltype(tx)>::value_type;
            // Converted once, ahead of the first write, so a conversion that throws leaves the
            // target unchanged.
            const T v = convertValue<T>(value);
            T* dst = tx.data();
            forEachRun(shape, sel, [&](std::size_t first, std::size_t count, std::size_t step) {
                for (std::size_t j = 0; j < count; ++j) {
                    dst[first + j * step] = v;
                }
            });
        });
    });
}

// Renders the array and parks the text in it, so that the returned pointer outlives this call
// without the caller having to free it.
VEXA_API int array_to_string(void* array, char** text, int* length)
{
    return guarded([&] {
        requireOut(text);
        requireOut(length);
        Array& a = arrayOf(array);
        const Shape shape = shapeOf(a);
        std::string out;
        visitArray(a, [&](auto& x) {
            // Any array without elements prints as a bare pair of brackets, whatever its other
            // extents: shape (0, 3) gives "[]".
            if (x.size() == 0) {
                out = "[]";
            } else {
                // Up to 1000 elements are printed in full. Beyond that, only axes longer than 6
                // are shortened.
                appendText(out, x.data(), shape, 0, 0, x.size() > 1000);
            }
        });
        // Replaces the previous text, so a pointer from an earlier request must no longer be used.
        // The reported length leaves out the terminating zero.
        a.text = std::move(out);
        *text = a.text.data();
        *length = static_cast<int>(a.text.size());
    });
}

VEXA_API int set_element_float64(void* array, int64_t flat_index, double value)
{
    return guarded([&] {
        Array& a = arrayOf(array);
        setElement(a, checkedFlat(a, flat_index), value);
    });
}

VEXA_API int get_element_float64(void* array, int64_t flat_index, double* out)
{
    return guarded([&] {
        requireOut(out);
        Array& a = arrayOf(array);
        *out = elementAsDouble(a, checkedFlat(a, flat_index));
    });
}

VEXA_API int set_element_int64(void* array, int64_t flat_index, int64_t value)
{
    return guarded([&] {
        Array& a = arrayOf(array);
        // The value stays an int64_t on its way to setElement; a double could not carry every
        // integer beyond 2^53 exactly.
        setElement(a, checkedFlat(a, flat_index), value);
    });
}

VEXA_API int get_element_int64(void* array, int64_t flat_index, int64_t* out)
{
    return guarded([&] {
        requireOut(out);
        Array& a = arrayOf(array);
        // Checked before the visit, since the lambda indexes the raw storage directly.
        const std::size_t i = checkedFlat(a, flat_index);
        *out = visitArray(a, [&](auto& x) { return convertValue<int64_t>(x.data()[i]); });
    });
}

VEXA_API int set_element_complex128(void* array, int64_t flat_index, double re, double im)
{
    return guarded([&] {
        Array& a = arrayOf(array);
        setElement(a, checkedFlat(a, flat_index), c128(re, im));
    });
}

VEXA_API int get_element_complex128(void* array, int64_t flat_index, double* re, double* im)
{
    return guarded([&] {
        // Both pointers are checked before either part is written, so a null one never leaves half
        // a result.
        requireOut(re);
        requireOut(im);
        Array& a = arrayOf(array);
        const std::size_t i = checkedFlat(a, flat_index);
        const c128 v = visitArray(a, [&](auto& x) { return convertValue<c128>(x.data()[i]); });
        *re = v.real();
        *im = v.imag();
    });
}

VEXA_API int set_element_multidim(void* array, int ndim, const int64_t* index, double value)
{
    return guarded([&] {
        Array& a = arrayOf(array);
        // The index is validated in full before setElement runs, so a bad one changes nothing.
        setElement(a, checkedMultidim(a, ndim, index), value);
    });
}

VEXA_API int get_element_multidim(void* array, int ndim, const int64_t* index, double* out)
{
    return guarded([&] {
        requireOut(out);
        Array& a = arrayOf(array);
        *out = elementAsDouble(a, checkedMultidim(a, ndim, index));
    });
}

}  // extern "C"

namespace {

// T is the stored element type and P the type the caller sees. They differ only for complex
// arrays, whose elements are exposed as pairs of reals.
template <typename T, typename P>
int dataPointer(void* array, P** out)
{
    return guarded([&] {
        requireOut(out);
        Array& a = arrayOf(array);
        // Matches the stored type exactly and converts nothing: asking an int32 array for a float
        // pointer is a type mismatch. The pointer refers to the array's own storage, so writes
        // through it change the array.
        auto* x = std::get_if<Arr<T>>(&a.data);
        if (x == nullptr) {
            throw Failure(VEXA_ERR_TYPE_MISMATCH, "data pointer of another element type requested");
        }
        *out = reinterpret_cast<P*>(x->data());
    });
}

}  // namespace

extern "C" {

VEXA_API int get_data_pointer_float32(void* array, float** out)
{
    return dataPointer<float>(array, out);
}

VEXA_API int get_data_pointer_float64(void* array, double** out)
{
    return dataPointer<double>(array, out);
}

VEXA_API int get_data_pointer_int32(void* array, int32_t** out)
{
    return dataPointer<int32_t>(array, out);
}

VEXA_API int get_data_pointer_int64(void* array, int64_t** out)
{
    return dataPointer<int64_t>(array, out);
}

// std::complex keeps its real and imaginary parts side by side, so element k is at positions 2k
// and 2k + 1, and the pointer spans twice as many floats as get_size reports elements.
VEXA_API int get_data_pointer_complex64(void* array, float** out)
{
    return dataPointer<c64>(array, out);
}

// Same paired layout as for complex64, with doubles.
VEXA_API int get_data_pointer_complex128(void* array, double** out)
{
    return dataPointer<c128>(array, out);
}

}  // extern "C"
