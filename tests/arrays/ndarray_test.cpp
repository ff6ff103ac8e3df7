// The n-dimensional array over the real library: construction, elements, selection, assignment,
// arithmetic, shape changes, comparison and text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "array_test_util.h"
#include "arrays/bindings/vexa_bindings.h"

using namespace sondrix::arrays;
using namespace sondrix::arrays::testing;

namespace {

// NaN compares unequal even to itself, so the tests that use it look for a refusal, a message or a
// false comparison and do not compare a stored NaN by value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Elements come back as a Scalar, whose active alternative depends on the kind of dtype and not on
// its width: both integer types give index 0, both real types index 1 and both complex types index
// 2.
TEST(NdArrayConstruction, FromShapeGivesZerosOfEachType)
{
    const struct {
        DType dtype;
        std::size_t scalarKind;  // index in Scalar
    } cases[] = {{DType::float32, 1},    {DType::float64, 1}, {DType::complex64, 2},
                 {DType::complex128, 2}, {DType::int32, 0},   {DType::int64, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.dtype));
        NdArray a = NdArray::fromShape({2, 3}, c.dtype);
        EXPECT_EQ(a.dtype(), c.dtype);
        EXPECT_EQ(a.shape(), (std::vector<int64_t>{2, 3}));
        EXPECT_EQ(a.ndim(), 2);
        EXPECT_EQ(a.size(), 6);
        for (int64_t i = 0; i < 6; ++i) {
            const Scalar v = a.flat()[i];
            // This must be an ASSERT: with the wrong alternative active, the std::get<Complex>
            // below would throw and hide the real mismatch.
            ASSERT_EQ(v.index(), c.scalarKind);
            if (c.scalarKind == 2) {
                EXPECT_EQ(std::get<Complex>(v), Complex(0, 0));
            } else {
                EXPECT_EQ(asDouble(v), 0.0);
            }
        }
    }
    // Leaving the dtype out selects float64. Later tests rely on this when they read such an array
    // through a double pointer.
    EXPECT_EQ(NdArray::fromShape({4}).dtype(), DType::float64);
}

// Large buffers are reused after release and fresh ones skip the zeroing pass: neither may leak old contents
// into a new array, and a fill other than all zero bytes (here -0.0) must still be written.
TEST(NdArrayConstruction, LargeArraysStartFromTheirFillAfterAReleasedBuffer)
{
    const int64_t n = int64_t{1} << 20;  // at least 4 MiB for every element type
    // The data pointer is a variant of typed pointers. Visiting it drops the element type, so one
    // helper can fill or scan the storage of each dtype byte by byte.
    const auto bytesOf = [](const NdArray& a) {
        return std::visit([](auto* p) { return reinterpret_cast<unsigned char*>(p); }, a.getDataPointer());
    };
    // Bytes are checked instead of values because -0.0 == 0.0 holds, so a comparison by value
    // would accept storage that is not all zero bytes.
    const auto allZero = [&](const NdArray& a, std::size_t bytes) {
        const unsigned char* p = bytesOf(a);
        for (std::size_t i = 0; i < bytes; ++i) {
            if (p[i] != 0) {
                return false;
            }
        }
        return true;
    };
    const struct {
        DType dtype;
        std::size_t width;
    } cases[] = {{DType::float32, 4},     {DType::float64, 8}, {DType::complex64, 8},
                 {DType::complex128, 16}, {DType::int32, 4},   {DType::int64, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.dtype));
        const std::size_t bytes = static_cast<std::size_t>(n) * c.width;
        {
            // The inner scope ends the life of this array before the next one is created, which
            // lets its buffer be handed out again. The 0xAB pattern makes any byte left over from
            // it show up as non-zero.
            NdArray used = NdArray::fromShape({n}, c.dtype);
            std::memset(bytesOf(used), 0xAB, bytes);
        }
        NdArray reused = NdArray::fromShape({n}, c.dtype);
        EXPECT_TRUE(allZero(reused, bytes));
        std::memset(bytesOf(reused), 0xCD, bytes);
        // The array filled with 0xCD is still alive here, so this one needs storage of its own and
        // must start from zeros as well.
        NdArray fresh = NdArray::fromShape({n}, c.dtype);
        EXPECT_TRUE(allZero(fresh, bytes));
    }

    {
        // A dirty buffer is released once more, this time so that the -0.0 fill below may land on
        // it.
        NdArray used = NdArray::fromShape({n});
        std::memset(bytesOf(used), 0xAB, static_cast<std::size_t>(n) * 8);
    }
    // The fill value is an argument of the core binding's createArray, so the array is created
    // there and its handle is then wrapped.
    NdArray negativeZero = NdArray::fromHandle(VexaBindings::instance().core().createArray({n}, -0.0, DType::float64));
    const double* values = std::get<double*>(negativeZero.getDataPointer());
    std::size_t wrong = 0;
    for (int64_t i = 0; i < n; ++i) {
        // An element passes only if it equals zero and has its sign bit set, since 0.0 and -0.0
        // compare equal. Counting the failures gives one report at the end instead of up to
        // 1048576 of them.
        wrong += (values[i] != 0.0 || !std::signbit(values[i])) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
}

// Extents are checked from the left and the first bad one is reported with its position: {-2, 0}
// names -2 at index 0, not the zero after it.
TEST(NdArrayConstruction, FromShapeRejectsEmptyAndNonPositiveExtents)
{
    expectError<ArrayError>([] { NdArray::fromShape({}); }, "Cannot create array with empty shape");
    expectError<ArrayError>([] { NdArray::fromShape({3, 0}); }, "All dimensions must be positive, got 0 at index 1");
    expectError<ArrayError>([] { NdArray::fromShape({-2, 0}); }, "All dimensions must be positive, got -2 at index 0");
}

TEST(NdArrayConstruction, FromListNestedNumbers)
{
    // A single fractional number among integers is enough to need a real type, and the whole
    // nested list is stored row by row as float64.
    NdArray a = NdArray::fromList({{1, 2}, {3, 4.5}});
    EXPECT_EQ(a.dtype(), DType::float64);
    EXPECT_EQ(a.shape(), (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3, 4.5}));

    // Each brace level becomes an axis, even with one entry: one block of three lists of one
    // number gives [1, 3, 1]. Single-element lists are not collapsed into plain numbers.
    NdArray b = NdArray::fromList({{{1}, {2}, {3}}});
    EXPECT_EQ(b.shape(), (std::vector<int64_t>{1, 3, 1}));
}

// The error depends on what comes first. A list after a leading number is an unsupported element
// type (ArrayError), while a number after a leading list, or a list of another length, breaks the
// nesting (RangeError).
TEST(NdArrayConstruction, FromListRejectsRaggedAndMixedNesting)
{
    expectError<RangeError>(
        [] {
            NdArray::fromList({{1, 2}, {3}});
        },
        "Inconsistent dimension size at depth 1: expected 2, got 1");
    expectError<ArrayError>(
        [] {
            NdArray::fromList({1, {2}});
        },
        "Invalid element type List. Only numeric types are supported.");
    expectError<RangeError>([] { NdArray::fromList({{1, 2}, 3}); }, "Inconsistent nesting depth in list structure");
    EXPECT_THROW(NdArray::fromList(ListValue(ListValue::List{})), RangeError);
    // A bare number has no nesting and so no axes, which ends in the same error as an empty shape.
    // An empty list is a RangeError instead.
    expectError<ArrayError>([] { NdArray::fromList(ListValue(5)); }, "Cannot create array with empty shape");
}

// A negative index counts from the end once: with five elements -1 reads position 4 and -5 reads
// position 0, while -6 would still be -1 after the shift and is refused.
TEST(NdArrayFlat, ReadsWithNegativeIndicesAndRejectsOutOfRange)
{
    NdArray a = counting({5});
    EXPECT_EQ(asDouble(a.flat()[-1]), 4.0);
    EXPECT_EQ(asDouble(a.flat()[-5]), 0.0);
    EXPECT_EQ(a.flat().length(), 5);
    for (int64_t bad : {5, -6, 100}) {
        try {
            (void)a.flat()[bad];
            ADD_FAILURE() << bad;
        } catch (const IndexError& e) {
            EXPECT_STREQ(e.what(), "Index out of range");
            // The exception carries the index as the caller gave it, so -6 is reported as -6 and
            // not as a shifted value.
            EXPECT_EQ(e.index(), bad);
        }
    }
    EXPECT_THROW(a.flat().set(5, 1.0), IndexError);
}

// Fractions are cut toward zero, so 2.5 becomes 2 and -2.9 becomes -2. The value 9007199254740993
// is 2^53 + 1, which a double cannot hold, so it survives only if an integer written to an int64
// array never passes through double.
TEST(NdArrayFlat, WritesConvertToTheElementType)
{
    const struct {
        DType dtype;
        Scalar written;
        Scalar expected;
    } cases[] = {
        {DType::int64, 2.5, int64_t{2}},
        {DType::int32, -2.9, int64_t{-2}},
        {DType::int64, int64_t{9007199254740993}, int64_t{9007199254740993}},
        {DType::float32, 0.5, 0.5},
        {DType::float64, int64_t{7}, 7.0},
        {DType::complex128, 3.0, Complex(3, 0)},
        {DType::complex64, Complex(1.5, -2), Complex(1.5, -2)},
        // A complex value reaches a real array unchanged; the library keeps its real part.
        {DType::float64, Complex(1, 2), 1.0},
        {DType::int32, Complex(4.7, 2), int64_t{4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.dtype) + " <- " + toString(c.written));
        NdArray a = NdArray::fromShape({3}, c.dtype);
        a.flat().set(1, c.written);
        // Both sides are compared as text, which gives one check for all alternatives of Scalar
        // and readable values when it fails.
        EXPECT_EQ(toString(a.flat()[1]), toString(c.expected));
    }
}

// Two layers refuse here: NaN and infinity raise InvalidArgumentError, while a finite integer that
// is too large comes back as an error status of the library and becomes an ArrayError. Neither may
// change the array.
TEST(NdArrayFlat, NonFiniteIntoIntegerArrayIsRefused)
{
    NdArray a = NdArray::fromShape({2}, DType::int32);
    EXPECT_THROW(a.flat().set(0, kNaN), InvalidArgumentError);
    EXPECT_THROW(a.flat().set(0, kInf), InvalidArgumentError);
    // Out of int32's range: the library refuses rather than wrapping.
    expectError<ArrayError>([&] { a.flat().set(0, int64_t{1} << 40); }, "VEXA Error: VEXA_ERR_INVALID_ARG (-1)");
    EXPECT_EQ(values(a), (std::vector<double>{0, 0}));
}

// An integer becomes start == stop with step 1, after a negative one has the axis length added: -1
// on three rows gives 2. Axes that are not listed are taken whole. Slice bounds are clamped, so -9
// to 10 on three rows becomes 0 to 3, but the step is passed on as given, even when it is 0.
TEST(NdArrayIndexing, SliceSpecificationsOfIntegersSlicesAndDefaults)
{
    NdArray a = counting({3, 4});
    const struct {
        IndexList index;
        std::vector<int64_t> starts, stops, steps;
    } cases[] = {
        {{int64_t{1}}, {1, 0}, {1, 4}, {1, 1}},
        {{Slice(0), int64_t{2}}, {0, 2}, {3, 2}, {1, 1}},
        {{int64_t{-1}, Slice(-3, -1)}, {2, 1}, {2, 3}, {1, 1}},
        {{Slice(-9, 10, 2)}, {0, 0}, {3, 4}, {2, 1}},
        {{Slice(1, std::nullopt, 0)}, {1, 0}, {3, 4}, {0, 1}},
        {{}, {0, 0}, {3, 4}, {1, 1}},
    };
    for (const auto& c : cases) {
        const auto spec = a.sliceSpecifications(c.index);
        EXPECT_EQ(spec.starts, c.starts);
        EXPECT_EQ(spec.stops, c.stops);
        EXPECT_EQ(spec.steps, c.steps);
    }
}

// Negative bounds count from the end and bounds beyond the array are clamped: Slice(-9) starts at
// 0, Slice(2, 10) stops at 5, and Slice(3, -1) covers 3 up to 4.
TEST(NdArrayIndexing, OneAxisSlices)
{
    NdArray a = counting({5});
    const struct {
        Slice slice;
        std::vector<double> expected;
    } cases[] = {
        {Slice(-2), {3, 4}},
        {Slice(2, 10), {2, 3, 4}},
        {Slice(-9), {0, 1, 2, 3, 4}},
        {Slice(0, std::nullopt, 2), {0, 2, 4}},
        {Slice(1, 4, 2), {1, 3}},
        {Slice(3, -1), {3}},
        {Slice(2, 2), {2}},  // start == stop is the single position
        {Slice(4, 2), {}},
        {Slice(0, 5, 7), {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slice.toString() + " step " + std::to_string(c.slice.step()));
        // The result stays in a named variable because arrayIn returns a reference to the array
        // held inside it.
        IndexValue v = a[c.slice];
        NdArray& s = arrayIn(v);
        EXPECT_EQ(s.shape(), (std::vector<int64_t>{static_cast<int64_t>(c.expected.size())}));
        EXPECT_EQ(values(s), c.expected);
    }
}

// A start at or past the end is refused, unlike a start inside the array with an earlier stop,
// which gives an empty result. Zero and negative steps are refused too, so a slice cannot reverse
// an array.
TEST(NdArrayIndexing, SlicesTheLibraryRefuses)
{
    NdArray a = counting({5});
    for (const Slice& s : {Slice(5), Slice(7, 9), Slice(0, std::nullopt, 0), Slice(0, std::nullopt, -1)}) {
        expectError<ArrayError>([&] { (void)a[s]; }, "VEXA Error: VEXA_ERR_NULL_POINTER (-7) - Slice operation failed");
    }
}

// Selecting by integer does not drop the axis: row 1 of a [3, 4] array has shape [1, 4], not [4].
// Code that uses these results must allow for the extra axis.
TEST(NdArrayIndexing, MultiAxisSelectionsKeepIntegerAxesWithExtentOne)
{
    NdArray a = counting({3, 4});
    {
        IndexValue v = a[int64_t{1}];
        EXPECT_EQ(arrayIn(v).shape(), (std::vector<int64_t>{1, 4}));
        EXPECT_EQ(values(arrayIn(v)), (std::vector<double>{4, 5, 6, 7}));
    }
    {
        IndexValue v = a[IndexList{Slice(0), int64_t{2}}];
        EXPECT_EQ(arrayIn(v).shape(), (std::vector<int64_t>{3, 1}));
        EXPECT_EQ(values(arrayIn(v)), (std::vector<double>{2, 6, 10}));
    }
    {
        NdArray b = counting({4, 5}, DType::int32);
        // Rows 0 and 2 meet columns 1 and 4. With five columns the elements are 0*5+1, 0*5+4,
        // 2*5+1 and 2*5+4, and the int32 type is kept.
        IndexValue v = b[IndexList{Slice(0, std::nullopt, 2), Slice(1, std::nullopt, 3)}];
        EXPECT_EQ(arrayIn(v).dtype(), DType::int32);
        EXPECT_EQ(values(arrayIn(v)), (std::vector<double>{1, 4, 11, 14}));
    }
    {
        NdArray c = counting({2, 3, 4});
        IndexValue v = c[IndexList{Slice(0), Slice(0), int64_t{-1}}];
        EXPECT_EQ(arrayIn(v).shape(), (std::vector<int64_t>{2, 3, 1}));
        EXPECT_EQ(values(arrayIn(v)), (std::vector<double>{3, 7, 11, 15, 19, 23}));
    }
    {
        // An empty index list selects everything, but the result is a separate array with its own
        // handle.
        IndexValue v = a[IndexList{}];
        EXPECT_TRUE(arrayIn(v) == a);
        EXPECT_NE(arrayIn(v).handle(), a.handle());
    }
}

// With an integer for every axis the result is a Scalar and not an array, and it holds a double
// even for an int64 array. Here 1*4+2 gives element 6.
TEST(NdArrayIndexing, FullIntegerListReadsOneElementAsReal)
{
    NdArray a = counting({3, 4}, DType::int64);
    IndexValue v = a[IndexList{int64_t{1}, int64_t{2}}];
    ASSERT_TRUE(std::holds_alternative<Scalar>(v));
    EXPECT_TRUE(std::holds_alternative<double>(std::get<Scalar>(v)));
    EXPECT_EQ(asDouble(std::get<Scalar>(v)), 6.0);

    // Negative values are not counted from the end on this path.
    for (const IndexList& bad :
         {IndexList{int64_t{-1}, int64_t{0}}, IndexList{int64_t{3}, int64_t{0}}, IndexList{int64_t{0}, int64_t{4}}}) {
        expectError<ArrayError>([&] { (void)a[bad]; }, "VEXA Error: VEXA_ERR_OUT_OF_BOUNDS (-5)");
    }
    // A single integer on a one-dimensional array does count from the end, unlike the list form
    // above: -2 of five elements is position 3.
    IndexValue one = counting({5})[int64_t{-2}];
    EXPECT_EQ(asDouble(std::get<Scalar>(one)), 3.0);
}

// A slice in the list sends the integers through the bounds check for selections, which names the
// failing entry and its limits. Negative integers are shifted first, so -5 on four columns is
// still -1 and fails.
TEST(NdArrayIndexing, IntegerOutOfRangeInAListIsARangeError)
{
    NdArray a = counting({3, 4});
    try {
        (void)a[IndexList{Slice(0), int64_t{5}}];
        ADD_FAILURE();
    } catch (const RangeError& e) {
        EXPECT_EQ(e.name(), "index[1]");
        EXPECT_EQ(e.value(), 5);
        EXPECT_EQ(e.minValue(), 0);
        EXPECT_EQ(e.maxValue(), 3);
    }
    EXPECT_THROW((void)a[(IndexList{Slice(0), int64_t{-5}})], RangeError);
    // More entries than axes.
    EXPECT_THROW((void)a[(IndexList{int64_t{0}, int64_t{0}, int64_t{0}})], RangeError);
}

TEST(NdArrayAssignment, ScalarsAndArraysIntoSelections)
{
    NdArray a = counting({3, 4});
    // A scalar is written to each position of the selection. Column 1 of three rows of four is
    // flat positions 1, 5 and 9.
    a.set(IndexList{Slice(0), int64_t{1}}, 9.0);
    EXPECT_EQ(values(a), (std::vector<double>{0, 9, 2, 3, 4, 9, 6, 7, 8, 9, 10, 11}));

    // A one-dimensional array into one row (its region has shape [1, 4]).
    a.set(int64_t{1}, NdArray::fromList({-1, -2, -3, -4}));
    EXPECT_EQ(values(a), (std::vector<double>{0, 9, 2, 3, -1, -2, -3, -4, 8, 9, 10, 11}));

    // One slice on a two-dimensional array selects whole rows, so rows 1 and 2 form a [2, 4]
    // region that matches the nested list.
    a.set(Slice(1, std::nullopt, 1), NdArray::fromList({{1, 1, 1, 1}, {2, 2, 2, 2}}));
    EXPECT_EQ(values(a), (std::vector<double>{0, 9, 2, 3, 1, 1, 1, 1, 2, 2, 2, 2}));

    // Steps apply on both axes: rows 0 and 2 with columns 0 and 3 are flat positions 0, 3, 8 and
    // 11, and the elements between them keep their values.
    a.set(IndexList{Slice(0, std::nullopt, 2), Slice(0, std::nullopt, 3)}, int64_t{5});
    EXPECT_EQ(values(a), (std::vector<double>{5, 9, 2, 5, 1, 1, 1, 1, 5, 2, 2, 5}));

    NdArray one = counting({3});
    // On a one-dimensional array an integer index addresses one element, and -1 is the last one.
    one.set(int64_t{-1}, 7.0);
    EXPECT_EQ(values(one), (std::vector<double>{0, 1, 7}));
}

// The target keeps its element type and the incoming values are converted. Into int32, fractions
// are cut toward zero for arrays and scalars alike; from complex to real, only the real part is
// stored.
TEST(NdArrayAssignment, ConvertsToTheTargetType)
{
    NdArray ints = NdArray::fromShape({2, 2}, DType::int32);
    ints.set(int64_t{0}, NdArray::fromList({1.9, -2.9}));
    ints.set(IndexList{int64_t{1}}, 3.7);
    EXPECT_EQ(values(ints), (std::vector<double>{1, -2, 3, 3}));

    NdArray reals = NdArray::fromShape({2}, DType::float64);
    NdArray complexes = NdArray::fromShape({2}, DType::complex128);
    complexes.flat().set(0, Complex(1, 5));
    complexes.flat().set(1, Complex(-2, 5));
    reals.set(Slice(0), complexes);
    EXPECT_EQ(values(reals), (std::vector<double>{1, -2}));
}

TEST(NdArrayAssignment, Failures)
{
    NdArray a = counting({3, 4});
    // Row 0 is a region of shape [1, 4], and three values cannot be stretched to fill four
    // positions.
    expectError<ArrayError>([&] { a.set(int64_t{0}, counting({3})); }, "VEXA Error: VEXA_ERR_DIMENSION_MISMATCH (-3)");
    expectError<InvalidArgumentError>([&] { a.set(int64_t{0}, Complex(1, 1)); },
                                      "Assignment value must be ndarray or num, got Complex");
    NdArray one = counting({3});
    // With one axis, an integer index names an element and not a region, so even an array with a
    // single element is refused.
    expectError<InvalidArgumentError>([&] { one.set(int64_t{0}, counting({1})); },
                                      "Cannot assign ndarray to array. Expected num or Complex.");

    // A value without an integer form leaves the integer target untouched.
    NdArray ints = counting({3}, DType::int64);
    expectError<ArrayError>(
        [&] {
            // The NaN is the second value, so a copy that stopped at it would already have changed
            // position 0 to 1. The check below expects 0 there, which means that a failed
            // assignment writes nothing.
            ints.set(Slice(0), NdArray::fromList({1.0, kNaN, 3.0}));
        },
        "VEXA Error: VEXA_ERR_INVALID_ARG (-1)");
    expectError<ArrayError>([&] { ints.set(Slice(0), kInf); }, "VEXA Error: VEXA_ERR_INVALID_ARG (-1)");
    EXPECT_EQ(values(ints), (std::vector<double>{0, 1, 2}));
}

// The result type must be able to hold both operands, so it can be wider than either: int32 with
// float32 gives float64, and int64 with complex64 gives complex128. Subtraction with the operands
// swapped must choose the same type.
TEST(NdArrayArithmetic, ResultTypesFollowNumpyPromotion)
{
    const struct {
        DType a, b, result;
    } cases[] = {
        {DType::float32, DType::float32, DType::float32},     {DType::float32, DType::float64, DType::float64},
        {DType::int32, DType::int32, DType::int32},           {DType::int32, DType::int64, DType::int64},
        {DType::int32, DType::float32, DType::float64},       {DType::int64, DType::float64, DType::float64},
        {DType::complex64, DType::float32, DType::complex64}, {DType::complex64, DType::float64, DType::complex128},
        {DType::int64, DType::complex64, DType::complex128},  {DType::complex128, DType::float32, DType::complex128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.a) + " + " + toString(c.b));
        NdArray x = arrayOf({1, 2, 3}, {3}, c.a);
        NdArray y = arrayOf({10, 20, 30}, {3}, c.b);
        NdArray sum = x + y;
        EXPECT_EQ(sum.dtype(), c.result);
        EXPECT_EQ((y - x).dtype(), c.result);
        if (!isComplex(c.result)) {
            EXPECT_EQ(values(sum), (std::vector<double>{11, 22, 33}));
            EXPECT_EQ(values(y - x), (std::vector<double>{9, 18, 27}));
        }
    }
}

TEST(NdArrayArithmetic, ScalarsAndOneElementArrays)
{
    NdArray a = arrayOf({1, 2, 3}, {3});
    EXPECT_EQ(values(a + 1.5), (std::vector<double>{2.5, 3.5, 4.5}));
    EXPECT_EQ(values(a - int64_t{1}), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(values(a * -2.0), (std::vector<double>{-2, -4, -6}));
    // An array with one element is stretched to the shape of the other operand, like a scalar.
    EXPECT_EQ(values(a + NdArray::fromList({10})), (std::vector<double>{11, 12, 13}));
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3}));  // operands unchanged

    // A real scalar on an integer array is truncated first.
    NdArray ints = arrayOf({1, 2, 3}, {3}, DType::int32);
    EXPECT_EQ((ints * 2.7).dtype(), DType::int32);
    // The scalar 2.7 becomes 2 before the multiplication, giving 2, 4, 6. Truncating the products
    // instead would give 2, 5, 8. In the same way 0.5 becomes 0 and clears the whole result.
    EXPECT_EQ(values(ints * 2.7), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(values(ints * 0.5), (std::vector<double>{0, 0, 0}));
    // A scalar with no int32 form is refused instead of wrapping into another number.
    expectError<InvalidArgumentError>([&] { (void)(ints + 1e30); }, "Cannot convert 1e+30 to DType.int32");
    expectError<InvalidArgumentError>([&] { (void)(ints * (int64_t{1} << 40)); },
                                      "Cannot convert 1099511627776.0 to DType.int32");

    // A complex scalar travels as complex64 next to float32, else complex128.
    NdArray f32 = arrayOf({1, 2}, {2}, DType::float32);
    EXPECT_EQ((f32 * Complex(0, 1)).dtype(), DType::complex64);
    EXPECT_EQ((arrayOf({1, 2}, {2}, DType::int64) * Complex(0, 1)).dtype(), DType::complex128);
    NdArray diff = arrayOf({1, 2}, {2}) - Complex(1, 1);
    EXPECT_EQ(diff.dtype(), DType::complex128);
    EXPECT_EQ(complexValues(diff), (std::vector<std::complex<double>>{{0, -1}, {1, -1}}));
    EXPECT_EQ(complexValues(f32 * Complex(0, 1)), (std::vector<std::complex<double>>{{0, 1}, {0, 2}}));
}

// Addition refuses a Complex scalar because of its type, whereas subtraction and multiplication
// accept finite ones. NaN and infinite scalars are refused by all three operators, and for a
// complex value NaN is looked for before infinity.
TEST(NdArrayArithmetic, RejectedScalarsAndShapes)
{
    NdArray a = arrayOf({1, 2, 3}, {3});
    expectError<ArrayError>([&] { (void)(a + Complex(1, 1)); },
                            "Type Complex is not supported for an addition operation");
    const struct {
        Scalar value;
        const char* text;
    } bad[] = {{kNaN, "Cannot perform operations with NaN values"},
               {kInf, "Cannot perform operations with infinite values"},
               {-kInf, "Cannot perform operations with infinite values"},
               {Complex(kInf, kNaN), "Cannot perform operations with NaN values"},
               {Complex(1, kInf), "Cannot perform operations with infinite values"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        for (int op = 0; op < 3; ++op) {
            // Addition fails on the Complex type itself with the ArrayError checked above, so
            // these cases never reach the messages expected here.
            if (op == 0 && std::holds_alternative<Complex>(c.value)) {
                continue;
            }
            try {
                (void)(op == 0 ? a + c.value : op == 1 ? a - c.value : a * c.value);
                ADD_FAILURE();
            } catch (const VexaException& e) {
                // These scalar checks report code 1, while the library's own error codes are
                // negative, as in the shape mismatch below.
                EXPECT_EQ(e.code(), 1);
                EXPECT_EQ(e.message(), c.text);
            }
        }
    }

    std::vector<std::string> log;
    // The sink records what is logged. A failed library call must be logged once under the name of
    // the operation and must still reach the caller as an exception.
    devlog::setSinkForTesting([&](const std::string& name, int level, const std::string& message) {
        log.push_back(name + "|" + std::to_string(level) + "|" + message);
    });
    try {
        (void)(a + counting({2}));
        ADD_FAILURE();
    } catch (const VexaException& e) {
        EXPECT_EQ(e.code(), -3);
        EXPECT_EQ(e.message(), "VEXA Error: VEXA_ERR_DIMENSION_MISMATCH");
        EXPECT_EQ(e.toString(), "VexaException(-3): VEXA Error: VEXA_ERR_DIMENSION_MISMATCH");
    }
    // The sink holds a reference to the local log, so it has to be removed before this test
    // returns.
    devlog::setSinkForTesting({});
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "vexa|1000|Error during add_arrays: VexaException(-3): VEXA Error: VEXA_ERR_DIMENSION_MISMATCH"}));
}

// Reshaping keeps the handle and the element order and changes only the extents, whose product
// must stay 12 here; {5, 3} would need 15. A refused shape leaves the previous one in place.
TEST(NdArrayShape, ReshapeInPlaceAndTranspose)
{
    NdArray a = counting({3, 4});
    const VexaHandle before = a.handle();
    a.reshape({4, 3});
    EXPECT_EQ(a.handle(), before);
    EXPECT_EQ(a.shape(), (std::vector<int64_t>{4, 3}));
    EXPECT_EQ(values(a), values(counting({12})));
    a.reshape({2, 3, 2});
    EXPECT_EQ(a.ndim(), 3);
    expectError<ShapeError>([&] { a.reshape({5, 3}); }, "New shape must be compatible with the original shape");
    EXPECT_THROW(a.reshape({}), ArrayError);
    EXPECT_EQ(a.shape(), (std::vector<int64_t>{2, 3, 2}));

    NdArray m = counting({2, 3});
    // The transpose is a new array with its axes in reverse order, and the source keeps its shape.
    // Element (i, j) moves to (j, i), so 0..5 reads as 0, 3, 1, 4, 2, 5.
    NdArray t = m.T();
    EXPECT_EQ(t.shape(), (std::vector<int64_t>{3, 2}));
    EXPECT_EQ(values(t), (std::vector<double>{0, 3, 1, 4, 2, 5}));
    EXPECT_EQ(m.shape(), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(counting({2, 3, 4}).T().shape(), (std::vector<int64_t>{4, 3, 2}));
    // The transpose's handle can be reshaped like any other.
    t.reshape({6});
    EXPECT_EQ(values(t), (std::vector<double>{0, 3, 1, 4, 2, 5}));
}

// The list is a copy widened to double, so later writes to the array do not reach it. Integer and
// complex arrays are refused instead of being converted.
TEST(NdArrayCopies, AsTypedListNeedsRealElements)
{
    NdArray f32 = arrayOf({0.5, 1.25, 3}, {3}, DType::float32);
    std::vector<double> copy = f32.asTypedList();
    EXPECT_EQ(copy, (std::vector<double>{0.5, 1.25, 3}));
    f32.flat().set(0, 9.0);
    EXPECT_EQ(copy[0], 0.5);
    EXPECT_THROW(NdArray::fromShape({2}, DType::int32).asTypedList(), TypeError);
    EXPECT_THROW(NdArray::fromShape({2}, DType::complex128).asTypedList(), TypeError);
}

// The position of the active pointer type in the variant equals the numeric dtype code, so the
// order of the two must stay in step.
TEST(NdArrayCopies, DataPointerIsTypedAndWritable)
{
    for (int code = 0; code < 6; ++code) {
        NdArray a = NdArray::fromShape({2, 2}, dtypeFromValue(code));
        EXPECT_EQ(a.getDataPointer().index(), static_cast<std::size_t>(code));
    }
    NdArray a = NdArray::fromShape({2, 3});
    double* data = std::get<double*>(a.getDataPointer());
    for (int i = 0; i < 6; ++i) {
        data[i] = i * 1.5;
    }
    // A write through the raw pointer is seen by normal indexing: row 1, column 2 of three columns
    // is position 5, and 5 * 1.5 is 7.5.
    EXPECT_EQ(asDouble(std::get<Scalar>(a[IndexList{int64_t{1}, int64_t{2}}])), 7.5);
    NdArray c = NdArray::fromShape({2}, DType::complex64);
    std::get<std::complex<float>*>(c.getDataPointer())[1] = {1.0f, -2.0f};
    EXPECT_EQ(std::get<Complex>(c.flat()[1]), Complex(1, -2));
}

// Numbers are compared across widths and between integer and real types, but a complex array never
// equals a real one here, even with the same numbers. NaN makes two arrays unequal.
TEST(NdArrayComparison, EqualityIgnoresElementTypeButNotShape)
{
    EXPECT_TRUE(arrayOf({1, 2}, {2}, DType::float32) == arrayOf({1, 2}, {2}, DType::float64));
    EXPECT_TRUE(arrayOf({1, 2}, {2}, DType::int32) == arrayOf({1, 2}, {2}, DType::float64));
    EXPECT_FALSE(counting({2, 3}) == counting({3, 2}));
    EXPECT_FALSE(arrayOf({1, 2}, {2}) == arrayOf({1, 3}, {2}));
    EXPECT_FALSE(arrayOf({kNaN}, {1}) == arrayOf({kNaN}, {1}));
    EXPECT_TRUE(arrayOf({1, 2}, {2}, DType::complex64) == arrayOf({1, 2}, {2}, DType::complex128));
    EXPECT_FALSE(arrayOf({1, 2}, {2}, DType::complex128) == arrayOf({1, 2}, {2}));

    // Equal arrays must have equal hashes, so the hash cannot depend on the element type. The
    // shape has to count, because the two arrays on the next line hold the same elements.
    EXPECT_EQ(arrayOf({1, 2}, {2}, DType::float32).hash(), arrayOf({1, 2}, {2}).hash());
    EXPECT_NE(counting({2, 3}).hash(), counting({3, 2}).hash());
}

TEST(NdArrayText, LibraryTextForm)
{
    EXPECT_EQ(NdArray::fromList({{1, 2}, {3, 4.5}}).toString(), "[[1. 2.]\n [3. 4.5]]");
    EXPECT_EQ(counting({3}, DType::int32).toString(), "[0 1 2]");
    NdArray c = NdArray::fromShape({1}, DType::complex128);
    c.flat().set(0, Complex(1, -2));
    EXPECT_EQ(c.toString(), "[1.-2.j]");
    // Long arrays are shortened in the middle, which keeps the text small however many elements
    // there are.
    const std::string big = counting({2000}).toString();
    EXPECT_NE(big.find("..."), std::string::npos);
    EXPECT_LT(big.size(), 100u);
}

// After a move the source holds a null handle, so a handle has one owner at a time. Move
// assignment also works on a target that already holds an array.
TEST(NdArrayLifetime, MovesTransferOwnership)
{
    NdArray a = counting({3});
    const VexaHandle h = a.handle();
    NdArray b = std::move(a);
    EXPECT_EQ(b.handle(), h);
    EXPECT_EQ(a.handle(), nullptr);  // NOLINT(bugprone-use-after-move)
    NdArray c = counting({1});
    c = std::move(b);
    EXPECT_EQ(values(c), (std::vector<double>{0, 1, 2}));
}

// The dtype codes are 0 to 5 and convert both ways without loss. Numbers outside the known dtype
// or status values are refused with the offending value in the message.
TEST(ArrayValues, DTypeAndStatusCodes)
{
    for (int code = 0; code < 6; ++code) {
        EXPECT_EQ(dtypeValue(dtypeFromValue(code)), code);
    }
    EXPECT_EQ(toString(DType::complex64), "DType.complex64");
    expectError<InvalidArgumentError>([] { dtypeFromValue(6); }, "Unknown DType value: 6");
    expectError<InvalidArgumentError>([] { dtypeFromValue(-1); }, "Unknown DType value: -1");

    EXPECT_EQ(vexaStatusFromValue(-5), VEXA_ERR_OUT_OF_BOUNDS);
    EXPECT_EQ(vexaStatusFromValue(0), VEXA_OK);
    EXPECT_EQ(toString(VEXA_ERR_NULL_POINTER), "vexa_status_t.VEXA_ERR_NULL_POINTER");
    expectError<InvalidArgumentError>([] { vexaStatusFromValue(3); }, "Unknown value for vexa_status_t: 3");
    expectError<InvalidArgumentError>([] { vexaStatusFromValue(-8); }, "Unknown value for vexa_status_t: -8");
}

// The plus sign is added only for an imaginary part that is zero or positive, since a negative one
// brings its own minus. NaN gets no sign, and it makes a value unequal to itself.
TEST(ArrayValues, ComplexTextAndEquality)
{
    EXPECT_EQ(Complex(1.5, 2).toString(), "(1.5+2.0i)");
    EXPECT_EQ(Complex(1.5, -2).toString(), "(1.5-2.0i)");
    EXPECT_EQ(Complex(0, 0).toString(), "(0.0+0.0i)");
    EXPECT_EQ(Complex(1e-7, 0.1).toString(), "(1e-07+0.1i)");
    EXPECT_EQ(Complex(1, kNaN).toString(), "(1.0NaNi)");
    EXPECT_FALSE(Complex(kNaN, 0) == Complex(kNaN, 0));
    EXPECT_TRUE(Complex(1, 2) == Complex(1, 2));
}

// Formatting adds the length once to negative bounds and turns a missing stop into the length: -3
// of 10 becomes 7, while -12 becomes -2. Clamping is left to the later step that builds the slice
// specifications.
TEST(ArrayValues, SliceFormattingEqualityAndText)
{
    const struct {
        Slice slice;
        int64_t n;
        Slice expected;
    } cases[] = {
        {Slice(-3, -1), 10, Slice(7, 9)},
        {Slice(2, std::nullopt, 2), 10, Slice(2, 10, 2)},
        {Slice(-12, 20), 10, Slice(-2, 20)},  // nothing clamped
        {Slice(0, -1, 3), 4, Slice(0, 3, 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.slice.getFormattedSlice(c.n), c.expected) << c.slice.toString();
    }
    EXPECT_EQ(Slice(1).toString(), "Slice of array, start : 1 | stop : null");
    // The text leaves the step out although equality includes it, so two different slices can
    // print the same.
    EXPECT_EQ(Slice(1, 4, 2).toString(), "Slice of array, start : 1 | stop : 4");
    EXPECT_NE(Slice(1, 4, 2), Slice(1, 4, 1));
    EXPECT_EQ(std::hash<Slice>{}(Slice(1, 4, 2)), std::hash<Slice>{}(Slice(1, 4, 2)));
}

// Indices come in row order with the last axis moving fastest. A zero extent on any axis leaves
// nothing to visit, so begin equals end at once.
TEST(ArrayValues, RangesAndShapeIteration)
{
    std::vector<std::vector<int64_t>> seen;
    for (const auto& index : ShapeIterator({2, 3})) {
        seen.push_back(index);
    }
    EXPECT_EQ(seen, (std::vector<std::vector<int64_t>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    ShapeIterator none({2, 0, 3});
    EXPECT_EQ(none.begin(), none.end());

    std::vector<int64_t> r;
    for (int64_t i : Range(3)) {
        r.push_back(i);
    }
    EXPECT_EQ(r, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(Range(0).begin(), Range(0).end());

    CInt64Array c = NdArray::intListToCArray({4, -5, 6});
    EXPECT_EQ(c[0], 4);
    EXPECT_EQ(c[1], -5);
    EXPECT_EQ(c[2], 6);
}

}  // namespace
