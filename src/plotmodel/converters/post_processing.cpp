/*
 * Reshapes fetched records before they are plotted: complex values are mapped to real ones, and
 * data can be replaced by its spectrum, correlation, histogram or logarithm. A record's nDim
 * selects the branch in several steps, where 2 is handled as a line and 3 as a map over x and y.
 * Complex mapping has to precede whatever reads the values through RealValues, which refuses
 * complex arrays. The last two functions build the payloads for histograms and 3-D scatter plots.
 */
#include "plotmodel/converters/post_processing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "arrays/array_generators.h"
#include "arrays/expressions/fft.h"
#include "arrays/expressions/histogram.h"
#include "arrays/expressions/math_functions.h"
#include "arrays/expressions/reductions.h"
#include "plotmodel/axis_labels.h"
#include "plotmodel/converters/array_values.h"
#include "plotmodel/converters/line_plot.h"

namespace sondrix::plotmodel {

namespace {

using arrays::NdArray;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// |a[1] - a[0]|, or 1.0 for an axis without samples. A single sample has no spacing (the array raises
// its index error); a zero or non-finite spacing gives no frequency axis.
double sampleSpacing(const NdArray& axis)
{
    if (axis.size() == 0) {
        return 1.0;
    }
    const auto flat = axis.flat();
    // Taken from the first two samples alone and made positive, so a descending axis such as 3, 2,
    // 1 also gives 1.
    const double d = std::fabs(realOf(flat[1]) - realOf(flat[0]));
    if (d == 0.0 || !std::isfinite(d)) {
        throw std::invalid_argument("The FFT needs evenly spaced samples; the sample spacing of the axis is " +
                                    std::to_string(d));
    }
    return d;
}

// Histogram range that a bin computation can use: non-finite ends fall back to (0, 1), equal ends are
// widened by one on each side.
std::pair<double, double> histogramRange(double lo, double hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return {0.0, 1.0};
    }
    // Constant data of 5 gets the range 4 to 6, which keeps the bin width above zero.
    if (lo == hi) {
        return {lo - 1.0, hi + 1.0};
    }
    return {lo, hi};
}

int binCount(std::int64_t histBins)
{
    // Zero and negative requests select the default count.
    const std::int64_t bins = histBins >= 1 ? histBins : kDefaultHistogramBins;
    // The bin count is passed on as an int, and the cast below could not represent a larger one.
    if (bins > std::numeric_limits<int>::max()) {
        throw std::invalid_argument("Too many histogram bins: " + std::to_string(bins));
    }
    return static_cast<int>(bins);
}

double nanMinOf(const NdArray& a)
{
    return realOf(arrays::nanmin(a));
}
double nanMaxOf(const NdArray& a)
{
    return realOf(arrays::nanmax(a));
}

// Replaces a map by one histogram per y coordinate: the values become a ny by bins array of
// counts, x the bin centres, and y stays. All rows share one range taken from the whole record, so
// a given bin means the same interval in every row.
void histogram2D(RawData& record, int bins)
{
    if (!record.y) {
        throw std::invalid_argument("Histogram can only be calculated for 1D and 2D data!");
    }
    const NdArray& values = *record.values;
    const auto [lo, hi] = histogramRange(nanMinOf(values), nanMaxOf(values));
    const double w = (hi - lo) / bins;
    const std::int64_t ny = record.y->size();
    const std::vector<std::int64_t> shape = values.shape();

    // Row j starts at j * bins: with 4 bins, row 2 fills elements 8 to 11.
    std::vector<double> counts(static_cast<std::size_t>(ny) * static_cast<std::size_t>(bins));
    for (std::int64_t j = 0; j < ny; ++j) {
        std::optional<NdArray> column;
        if (shape.size() == 2 && shape[1] == ny) {
            column = values.slice({arrays::Slice(0), arrays::IndexItem(j)});
        } else if (shape.size() == 1 && shape[0] == ny) {
            // With one value per y coordinate, each is binned as an array of its own, so a row
            // counts at most one value.
            column = arrays::asarray(values.flat()[j]);
        } else if (shape.size() <= 2) {
            throw std::invalid_argument("The values (" + std::to_string(values.size()) +
                                        ") do not match the coordinates of the shown dimension (" + std::to_string(ny) +
                                        ")");
        } else {
            throw std::runtime_error("Invalid data type");
        }
        const arrays::Histogram h = arrays::histogramLinBin(*column, bins, lo, hi);
        const std::vector<double> row = h.counts.asTypedList();
        std::copy(row.begin(), row.end(), counts.begin() + j * bins);
    }
    // Bin centres, so that each cell lies over the range it counts.
    std::vector<double> centres(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k) {
        // For the range 0 to 10 in 5 bins, w is 2 and the centres are 1, 3, 5, 7 and 9.
        centres[static_cast<std::size_t>(k)] = lo + w / 2.0 + k * w;
    }
    // The record may change only after the loop, since values is a reference into it.
    record.values = makeArray(counts, {ny, bins});
    record.x = makeArray(centres);
    record.yErr.reset();
}

}  // namespace

RawData& transformComplexData(RawData& record, const ComplexMapping& mapping)
{
    if (!record.hasComplexData()) {
        return record;
    }
    // Each branch works out its result from v in full before the assignment replaces the array
    // that v refers to.
    const NdArray& v = *record.values;
    switch (mapping.mode) {
        case ComplexMappingMode::real:
            record.values = arrays::real(v);
            break;
        case ComplexMappingMode::imaginary:
            record.values = arrays::imag(v);
            break;
        case ComplexMappingMode::magnitude:
            record.values = arrays::abs(v);
            break;
        case ComplexMappingMode::magnitudeDB:
            // Amplitude decibels: a magnitude of 10 gives 20, and 0.1 gives -20.
            record.values = arrays::log10(arrays::abs(v)) * arrays::Scalar(20.0);
            break;
        case ComplexMappingMode::phase:
            record.values = arrays::angle(v);
            break;
        case ComplexMappingMode::customAngle:
            // rotationAngle counts in units of pi, so 0.5 stands for a quarter turn.
            record.values = arrays::complexRotate(v, mapping.rotationAngle * std::numbers::pi);
            break;
    }
    return record;
}

// Replaces the samples by the magnitudes of their spectrum, which drops the phase, and the
// coordinates by frequencies. The presence of y selects the two-dimensional transform.
RawData& performFFT(RawData& record)
{
    if (!record.values || !record.x) {
        throw std::invalid_argument("Cannot process the request. Not enough dimensions present in the data to plot.");
    }
    if (!record.y) {
        const double d = sampleSpacing(*record.x);
        record.values = arrays::abs(arrays::rfft(*record.values));
        // Needs the sample count of the old x, which this assignment replaces. Eight samples give
        // five frequencies, one for each value of the real transform.
        record.x = arrays::rFFTfreq(record.x->size(), d);
        record.yErr.reset();
        return record;
    }
    const double dx = sampleSpacing(*record.x);
    const double dy = sampleSpacing(*record.y);
    // The new arrays stay in locals until all are ready, so an exception on the way leaves the
    // record as it was.
    NdArray spectrum = arrays::abs(arrays::rfft2(*record.values));
    NdArray xf = arrays::rFFTfreq(record.x->size(), dx);
    NdArray yf = arrays::rFFTfreq(record.y->size(), dy);
    // The full transform along y holds the non-negative frequencies in its first rows; only those rows
    // match the frequency axis, so the rest is dropped.
    const std::vector<std::int64_t> shape = spectrum.shape();
    // With 10 x and 8 y samples the spectrum is 8 by 6 while yf has 5 entries, so rows 0 to 4 are
    // kept. Two y samples give two frequencies and leave nothing to cut.
    if (shape.size() == 2 && shape[0] > yf.size() && shape[1] == xf.size()) {
        spectrum = spectrum.slice({arrays::Slice(0, yf.size()), arrays::Slice(0)});
    }
    record.values = std::move(spectrum);
    record.x = std::move(xf);
    record.y = std::move(yf);
    return record;
}

namespace {

// The array as one row: itself when it is one already, else a copy (the array may be the cache's own).
SharedArray flattened(const SharedArray& a)
{
    if (a.ndim() == 1) {
        return a;
    }
    // The multiplication by one yields a new array, so the reshape does not alter the shared one.
    NdArray flat = a.array() * arrays::Scalar(1.0);
    flat.reshape({flat.size()});
    return flat;
}

}  // namespace

// Pairs the values of two variables element by element. For lines the first variable becomes x and
// the second the values; for maps they become x and y. Only the first two records are read, and
// their arrays may be moved out, so the caller must not use the records afterwards. Error bars are
// not carried over.
std::vector<RawData> generateCorrelation(std::vector<RawData>&& records)
{
    if (records.size() < 2) {
        throw std::invalid_argument("Correlation can only be calculated for two variables!");
    }
    RawData& a = records[0];
    RawData& b = records[1];
    if (a.nDim() != b.nDim()) {
        throw std::invalid_argument("Correlation can only be calculated for two variables of the same dimensionality!");
    }
    if (!a.values || !b.values) {
        throw UnimplementedError();
    }
    std::vector<RawData> result(1);
    RawData& out = result[0];
    if (a.nDim() == 2) {
        if (a.values->size() != b.values->size()) {
            throw std::invalid_argument(
                "A correlation plot can only be generated if two variables have the same size!");
        }
        out.x = std::move(a.values);
        out.values = std::move(b.values);
        return result;
    }
    if (a.nDim() == 3) {
        // Equal sizes are not enough here: a 2 by 6 and a 3 by 4 map both flatten to 12 values,
        // but the pairs would join unrelated cells.
        if (a.values->shape() != b.values->shape()) {
            throw std::invalid_argument(
                "A correlation plot can only be generated if two variables have the same shape!");
        }
        const RealValues ys(*a.y);
        const auto rows = static_cast<std::size_t>(a.x->size());
        std::vector<double> third;
        third.reserve(rows * ys.size());
        for (std::size_t r = 0; r < rows; ++r) {
            third.insert(third.end(), ys.span().begin(), ys.span().end());
        }
        out.x = flattened(*a.values);
        out.y = flattened(*b.values);
        out.values = makeArray(third);
        return result;
    }
    throw UnimplementedError();
}

std::vector<RawData>& generateHistogram(std::vector<RawData>& records, std::int64_t histBins)
{
    const int bins = binCount(histBins);
    if (records.empty()) {
        return records;
    }
    // Checked for all records up front, so a record without values is refused before another one
    // has been rewritten.
    for (const auto& record : records) {
        if (!record.values) {
            throw std::invalid_argument("Histogram can only be calculated for 1D and 2D data!");
        }
    }
    // The first record decides for all, so the records of one call must share their
    // dimensionality.
    const int nDim = records.front().nDim();
    if (nDim == 2) {
        double lo = kNaN;
        double hi = kNaN;
        for (const auto& record : records) {
            const double rLo = nanMinOf(*record.values);
            const double rHi = nanMaxOf(*record.values);
            // NaN stands for no limit yet: minima of NaN, 3 and 1 take lo from NaN to 3 to 1, and
            // a later NaN fails the comparison and changes nothing.
            lo = std::isnan(lo) || rLo < lo ? rLo : lo;
            hi = std::isnan(hi) || rHi > hi ? rHi : hi;
        }
        // One range for all lines makes their bins coincide, so the counts can be compared.
        const auto [from, to] = histogramRange(lo, hi);
        for (auto& record : records) {
            arrays::Histogram h = arrays::histogramLinBin(*record.values, bins, from, to);
            record.values = std::move(h.counts);
            record.x = std::move(h.edges);
            record.yErr.reset();
        }
        return records;
    }
    if (nDim == 3) {
        for (auto& record : records) {
            histogram2D(record, bins);
        }
        return records;
    }
    throw std::invalid_argument("Histogram can only be calculated for 1D and 2D data!");
}

// A single zero or negative element is enough to refuse the logarithm. A NaN minimum fails the
// comparison and refuses it too.
bool canLog(const NdArray& a)
{
    return nanMinOf(a) > 0.0;
}

// Narrows the requested flags to axes whose data can take a logarithm. For a line the y flag
// stands for the values, and z passes through untested because applyLogTransform does not read it
// there. Other dimensionalities clear all flags.
LogFlags checkLogApplicability(const RawData& record, LogFlags requested)
{
    if (record.nDim() == 2 && record.x && record.values) {
        return {requested.x && canLog(*record.x), requested.y && canLog(*record.values), requested.z};
    }
    if (record.nDim() == 3) {
        return {requested.x && canLog(*record.x), requested.y && canLog(*record.y),
                requested.z && canLog(*record.values)};
    }
    return {};
}

// Tests each flagged axis again with canLog, so unchecked flags are accepted and an unfit axis
// stays linear. Call it once per record: a value of 100 becomes 2, and a second call would take
// the logarithm of that 2.
RawData& applyLogTransform(RawData& record, LogFlags flags)
{
    if (flags.x && record.x && canLog(*record.x)) {
        record.x = arrays::log10(*record.x);
    }
    if (record.nDim() == 2) {
        if (flags.y && record.values && canLog(*record.values)) {
            if (record.yErr) {
                const NdArray& v = *record.values;
                const NdArray& e = *record.yErr;
                // Half the length of the error bar on the logarithmic scale: 5.5 with an error of
                // 4.5 runs from 1 to 10, which gives 0.5. It has to be worked out before the
                // values are replaced below.
                record.yErr = (arrays::log10(v + e) - arrays::log10(v - e)) * arrays::Scalar(0.5);
            }
            record.values = arrays::log10(*record.values);
        }
    } else if (record.nDim() == 3) {
        if (flags.y && canLog(*record.y)) {
            record.y = arrays::log10(*record.y);
        }
        if (flags.z && canLog(*record.values)) {
            record.values = arrays::log10(*record.values);
        }
    }
    return record;
}

LinePlotData convertRawData2histogram(const std::vector<RawData>& records, const PlotState& state)
{
    LinePlotData data = convertRawData2LinePlots(records, state);
    // Counts are shown from a zero baseline, whereas the line converter takes the lower end from
    // the counts themselves.
    data.yAxis.minVal = 0.0;
    return data;
}

Scatter3D convertRawData2scatter3D(const std::vector<RawData>& records, const PlotState& state)
{
    const AxisLabels labels = state.returnAxisLabels();
    if (records.empty() || !records[0].x || !records[0].y || !records[0].values) {
        throw std::invalid_argument("Cannot process the request. Not enough dimensions present in the data to plot.");
    }
    // Only the first record is used, and the payload is filled with axis ranges and labels, not
    // with points.
    const RawData& record = records[0];
    const auto [xMin, xMax] = getLimits(*record.x);
    const auto [yMin, yMax] = getLimits(*record.y);
    const auto [zMin, zMax] = getLimits(*record.values);
    return Scatter3D{
        AxisInfo{xMin, xMax, 0, labels.x.label(), labels.x.unit(), AxisScaleMode::linear},
        AxisInfo{yMin, yMax, 0, labels.y.label(), labels.y.unit(), AxisScaleMode::linear},
        AxisInfo{zMin, zMax, 0, labels.z.label(), labels.z.unit(), AxisScaleMode::linear},
    };
}

}  // namespace sondrix::plotmodel
