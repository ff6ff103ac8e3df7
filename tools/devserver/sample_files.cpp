/*
 * Computes the contents of the sample files from formulas and writes them as HDF5, netCDF-style
 * HDF5, PNG, PDF and text. The write functions do not depend on each other and share no state.
 * LiveFileWriter instead keeps an HDF5 file open: its constructor creates empty datasets and
 * switches to single-writer mode, a timer then calls step to append rows and rewrite the marker
 * attributes, and finish marks the file completed, closes it and emits completed. The signal grew
 * follows the flush of the markers, so the rows it announces are already written.
 */
#include "devserver/sample_files.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "h5writer/writer.h"

namespace sondrix::devserver {

// time_, signal_ and spectrum_ are assigned from hid_t and cast back in writeMarkers, so both
// types must have the same width or a handle could be cut off.
static_assert(sizeof(hid_t) == sizeof(qint64), "hid_t is kept as qint64");

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kSpectrumWidth = 32;

using h5writer::Writer;

// Stores 64-bit little-endian values whatever the machine's own order. HDF5 reads as many values
// from the vector as the product of `dims`, so the two must match: {48, 64} needs 3072.
hid_t doubles(Writer& file, hid_t parent, const char* name, const std::vector<double>& values,
              const std::vector<hsize_t>& dims)
{
    return file.dataset(parent, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, dims, values.data());
}

void makeScale(Writer& file, hid_t set, const char* name, const char* units, const char* longName)
{
    file.makeScale(set, name);
    file.attrText(set, "units", units);
    file.attrText(set, "long_name", longName);
}

// Both ends are included, so n values make n - 1 steps: linspace(0.0, 9.5, 20) goes up by 0.5. n
// must be at least 2, as n = 1 divides zero by zero and gives NaN.
std::vector<double> linspace(double from, double to, int n)
{
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) {
        out[i] = from + (to - from) * i / (n - 1);
    }
    return out;
}
}  // namespace

void writeSweepFile(const QString& path)
{
    Writer file(path);
    const int n = 501;
    const std::vector<double> freq = linspace(4.0e9, 6.0e9, n);
    std::vector<double> amplitude(n), phase(n);
    for (int i = 0; i < n; ++i) {
        // The distance from resonance in units of 4 MHz, which is also the spacing of the points.
        // At index 275 it is 0, with amplitude 0.2 and phase 0; at index 276 it is 1, with
        // amplitude 0.6 and phase pi / 4.
        const double detune = (freq[i] - 5.1e9) / 4.0e6;
        amplitude[i] = 1.0 - 0.8 / (1.0 + detune * detune);
        phase[i] = std::atan(detune);
    }
    const hid_t f = doubles(file, file.file(), "frequency", freq, {hsize_t(n)});
    makeScale(file, f, "frequency", "Hz", "Drive frequency");
    const hid_t a = doubles(file, file.file(), "amplitude", amplitude, {hsize_t(n)});
    file.attrText(a, "units", "V");
    file.attrText(a, "long_name", "Transmitted amplitude");
    file.attachScale(a, f, 0);
    const hid_t p = doubles(file, file.file(), "phase", phase, {hsize_t(n)});
    file.attrText(p, "units", "rad");
    file.attrText(p, "long_name", "Phase");
    file.attrText(p, "__join_plot", "/amplitude");
    file.attachScale(p, f, 0);
}

void writeMapFile(const QString& path)
{
    Writer file(path);
    file.attrText(file.file(), "_NCProperties", "version=2,devserver=1");
    const int nx = 64;
    const int ny = 48;
    const hid_t x = doubles(file, file.file(), "x", linspace(-1.0, 1.0, nx), {hsize_t(nx)});
    makeScale(file, x, "x", "mm", "Position x");
    const hid_t y = doubles(file, file.file(), "y", linspace(-0.75, 0.75, ny), {hsize_t(ny)});
    makeScale(file, y, "y", "mm", "Position y");
    // Stored row by row with x running fastest, to fit the {ny, nx} shape below: j = 1, i = 2 is
    // element 66. px and py repeat the linspace formula of the scales, so the values belong to the
    // stored coordinates.
    std::vector<double> intensity(nx * ny);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double px = -1.0 + 2.0 * i / (nx - 1);
            const double py = -0.75 + 1.5 * j / (ny - 1);
            intensity[j * nx + i] = std::exp(-(px * px + py * py) * 4.0) * (1.0 + 0.2 * std::cos(12.0 * px));
        }
    }
    const hid_t map = doubles(file, file.file(), "intensity", intensity, {hsize_t(ny), hsize_t(nx)});
    file.attrText(map, "units", "counts/s");
    file.attrText(map, "long_name", "Detector intensity");
    file.attachScale(map, y, 0);
    file.attachScale(map, x, 1);
    const hid_t group = file.group(file.file(), "calibration");
    const hid_t gain = doubles(file, group, "gain", linspace(0.9, 1.1, nx), {hsize_t(nx)});
    file.attrText(gain, "units", "1");
    file.attachScale(gain, x, 0);
}

void writeComplexFile(const QString& path)
{
    Writer file(path);
    const int n = 256;
    const std::vector<double> freq = linspace(-50.0e6, 50.0e6, n);
    const hid_t f = doubles(file, file.file(), "frequency", freq, {hsize_t(n)});
    makeScale(file, f, "frequency", "Hz", "Detuning");
    struct Pair {
        double r;
        double i;
    };
    std::vector<Pair> response(n);
    for (int k = 0; k < n; ++k) {
        const double w = 2.0 * kPi * freq[k];
        const double kappa = 2.0 * kPi * 8.0e6;
        // A resonance: 1 - kappa / (kappa + 2 i w)
        const double denomRe = kappa;
        // Multiplying by the conjugate, kappa - 2 i w, makes the denominator real, and the minus
        // in front turns the imaginary part positive for w > 0. At a detuning of 4 MHz 2 w equals
        // kappa and the result is 0.5 + 0.5 i.
        const double denomIm = 2.0 * w;
        const double norm = denomRe * denomRe + denomIm * denomIm;
        response[k] = {1.0 - kappa * denomRe / norm, kappa * denomIm / norm};
    }
    const hid_t type = file.keep(H5Tcreate(H5T_COMPOUND, sizeof(Pair)));
    if (H5Tinsert(type, "r", HOFFSET(Pair, r), H5T_NATIVE_DOUBLE) < 0 ||
        H5Tinsert(type, "i", HOFFSET(Pair, i), H5T_NATIVE_DOUBLE) < 0) {
        throw SampleFileError("Failed to build the complex type");
    }
    const hid_t set = file.dataset(file.file(), "response", type, type, {hsize_t(n)}, response.data());
    file.attrText(set, "long_name", "Reflection coefficient");
    file.attachScale(set, f, 0);
}

void writeChannelsFile(const QString& path)
{
    Writer file(path);
    file.attrText(file.file(), "_NCProperties", "version=2,devserver=1");
    const int nt = 20;
    const int nc = 16;
    const hid_t time = doubles(file, file.file(), "time", linspace(0.0, 9.5, nt), {hsize_t(nt)});
    makeScale(file, time, "time", "s", "Time");
    // The netCDF library stores a dimension without a coordinate variable like this: values never written,
    // the name of the dimension after the sentence, right-aligned in ten places.
    const hid_t channel = doubles(file, file.file(), "channel", std::vector<double>(nc, 0.0), {hsize_t(nc)});
    // The 16 at the end is nc and has to change with it. Writer's makeScale is called directly, so
    // this scale gets no units or long_name here.
    file.makeScale(channel, "This is a netCDF dimension but not a netCDF variable.        16");
    std::vector<double> counts(nt * nc);
    std::vector<double> offset(nc);
    for (int c = 0; c < nc; ++c) {
        offset[c] = 0.5 * std::sin(0.4 * c);
        for (int t = 0; t < nt; ++t) {
            counts[t * nc + c] = 100.0 * std::exp(-0.15 * t) * (1.0 + 0.3 * std::cos(0.8 * c)) + offset[c];
        }
    }
    const hid_t map = doubles(file, file.file(), "counts", counts, {hsize_t(nt), hsize_t(nc)});
    file.attrText(map, "units", "1/s");
    file.attrText(map, "long_name", "Counts per channel");
    file.attachScale(map, time, 0);
    file.attachScale(map, channel, 1);
    const hid_t line = doubles(file, file.file(), "offset", offset, {hsize_t(nc)});
    file.attrText(line, "units", "V");
    file.attrText(line, "long_name", "Channel offset");
    file.attachScale(line, channel, 0);
}

void writeCoatingFile(const QString& path)
{
    Writer file(path);
    file.attrText(file.file(), "_NCProperties", "version=2,devserver=1");
    const int nx = 60;
    const int ny = 40;
    const hid_t x = doubles(file, file.file(), "x", linspace(-15.0, 15.0, nx), {hsize_t(nx)});
    makeScale(file, x, "x", "mm", "Position x");
    const hid_t y = doubles(file, file.file(), "y", linspace(-10.0, 10.0, ny), {hsize_t(ny)});
    makeScale(file, y, "y", "mm", "Position y");
    constexpr float fill = -32767.0f;
    std::vector<float> thickness(nx * ny);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double px = -15.0 + 30.0 * i / (nx - 1);
            const double py = -10.0 + 20.0 * j / (ny - 1);
            // Points more than 9.5 mm from the centre get the value that _FillValue also holds,
            // which leaves a disc of data: the corner at (-15, -10) is about 18 mm out, while the
            // thickness near the middle is about 12.
            const double r = std::sqrt(px * px + py * py);
            thickness[j * nx + i] =
                r > 9.5 ? fill
                        : static_cast<float>(12.0 - 0.05 * r * r + 0.4 * std::sin(0.8 * px) * std::cos(0.6 * py));
        }
    }
    const hid_t map = file.dataset(file.file(), "thickness", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT,
                                   {hsize_t(ny), hsize_t(nx)}, thickness.data());
    // As the netCDF library stores them: a one-element fill of the variable's type, UTF-8 text marked ASCII.
    file.attr(map, "_FillValue", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {1}, &fill);
    file.attrText(map, "units", "\xC2\xB5m");
    // The text is split after \xBC because a hex escape takes in all hex digits that follow, and
    // the b and e of the next piece would be among them.
    file.attrText(map, "long_name",
                  "Schichtdicke \xC3\xBC"
                  "ber dem Tr\xC3\xA4ger");
    file.attachScale(map, y, 0);
    file.attachScale(map, x, 1);
}

void writePngFile(const QString& path, int variant)
{
    QImage image(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 255 / image.width(), y * 255 / image.height(), variant == 0 ? 160 : 40));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPointF(160 + 60 * variant, 100), 70, 50);
    painter.drawRect(20, 20, 60, 40);
    // Painting has to end before the image is read for saving.
    painter.end();
    if (!image.save(path, "PNG")) {
        throw SampleFileError("Failed to write the sample image");
    }
}

void writePdfFile(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("Cooldown report"));
    QPainter painter(&writer);
    // The painter does not become active when the PDF file cannot be opened, which is how a bad
    // path shows up here.
    if (!painter.isActive()) {
        throw SampleFileError("Failed to write the sample report");
    }
    QFont font = painter.font();
    font.setPointSize(20);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, writer.width(), 1200), Qt::AlignCenter, QStringLiteral("Cooldown report"));
    font.setPointSize(11);
    painter.setFont(font);
    painter.drawText(QRect(0, 1400, writer.width(), 3000), Qt::TextWordWrap,
                     QStringLiteral("Sample Q7 reached a base temperature of 12 mK after 30 hours. The qubit "
                                    "resonance sits at 5.1 GHz with a line width of 8 MHz."));
    painter.setPen(QPen(Qt::darkBlue, 20));
    for (int i = 0; i < 10; ++i) {
        // Ten separate strokes from y = 6000, ending at 5200, 5500 and 5800 in turn: i = 4 goes
        // from (2300, 6000) to (2600, 5500).
        painter.drawLine(500 + i * 600, 6000, 800 + i * 600, 5200 + (i % 3) * 300);
    }
    writer.newPage();
    painter.drawText(QRect(0, 0, writer.width(), 1200), Qt::AlignCenter, QStringLiteral("Page 2"));
    painter.end();
}

void writeTextFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        throw SampleFileError("Failed to write " + path.toStdString());
    }
}

LiveFileWriter::LiveFileWriter(const QString& path, int maxRows, QObject* parent)
    : QObject(parent), path_(path), maxRows_(maxRows), file_(std::make_unique<Writer>(path, true))
{
    Writer& file = *file_;
    // Creates a dataset that can grow: zero rows now, unlimited later, which HDF5 allows only with
    // chunked storage. The sizes are given for two dimensions and then cut to `rank`, so for time
    // and signal the width falls away.
    auto chunked = [&](const char* name, int rank, hsize_t width) {
        Writer::Layout layout;
        layout.chunk = {256, width};
        layout.maxDims = {H5S_UNLIMITED, width};
        std::vector<hsize_t> dims = {0, width};
        layout.chunk.resize(rank);
        layout.maxDims.resize(rank);
        dims.resize(rank);
        const hid_t set = file.dataset(file.file(), name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, dims, nullptr, layout);
        // The live markers must exist before single-writer mode starts; afterwards they are only rewritten.
        file.attrText(set, "completed", "FALSE");
        const std::vector<long long> shape =
            rank == 1 ? std::vector<long long>{0} : std::vector<long long>{0, (long long)width};
        const long long cursor = 0;
        file.attr(set, "__cursor", H5T_STD_I64LE, H5T_NATIVE_LLONG, {1}, &cursor);
        file.attr(set, "__shape", H5T_STD_I64LE, H5T_NATIVE_LLONG, {shape.size()}, shape.data());
        return set;
    };
    const hid_t time = chunked("time", 1, 1);
    makeScale(file, time, "time", "s", "Time");
    const hid_t signal = chunked("signal", 1, 1);
    file.attrText(signal, "units", "K");
    file.attrText(signal, "long_name", "Mixing-chamber temperature");
    file.attachScale(signal, time, 0);
    const hid_t spectrum = chunked("spectrum", 2, kSpectrumWidth);
    file.attrText(spectrum, "long_name", "Noise spectrum");
    file.attachScale(spectrum, time, 0);
    // Datasets, scales and attributes are all in place by now, since HDF5 does not let new ones be
    // added in this mode.
    file.startSwmr();
    time_ = time;
    signal_ = signal;
    spectrum_ = spectrum;
    // An exception must not escape into Qt's event loop, so a SampleFileError ends the recording:
    // the file is closed, completed is not emitted, and later calls of step return false.
    connect(&timer_, &QTimer::timeout, this, [this]() {
        try {
            if (!step(rowsPerStep_)) {
                timer_.stop();
            }
        } catch (const SampleFileError&) {
            timer_.stop();
            closeAll();
        }
    });
}

LiveFileWriter::~LiveFileWriter()
{
    // Closes without finish, so a writer destroyed early leaves the completed attributes at FALSE
    // and does not emit the signal.
    closeAll();
}

void LiveFileWriter::start(std::chrono::milliseconds interval, int rowsPerStep)
{
    // Read at each timeout. It should be positive: with 0 or less the next step finishes the file.
    rowsPerStep_ = rowsPerStep;
    timer_.start(interval);
}

bool LiveFileWriter::step(int rows)
{
    if (complete_ || !file_) {
        return false;
    }
    // The last batch is cut to fit: with maxRows_ 5 and 2 rows a step, 2, 2 and 1 are written.
    rows = std::min(rows, maxRows_ - rows_);
    if (rows <= 0) {
        finish();
        return false;
    }
    const hsize_t start = rows_;
    std::vector<double> t(rows), s(rows), spec(size_t(rows) * kSpectrumWidth);
    for (int k = 0; k < rows; ++k) {
        const double seconds = 0.5 * double(start + k);
        t[k] = seconds;
        // A decay from about 290 K towards 0.012 K with a time constant of 600 s, which is 1200
        // rows, plus a small ripple; row 1200 is near 106.7 K.
        s[k] = 0.012 + 290.0 * std::exp(-seconds / 600.0) + 0.0005 * std::sin(seconds);
        for (int b = 0; b < kSpectrumWidth; ++b) {
            spec[size_t(k) * kSpectrumWidth + b] = 1.0 / (1.0 + b) + 0.1 * std::sin(seconds / 10.0 + b);
        }
    }
    // All three datasets grow before the markers move, so a reader that goes by __cursor finds
    // that many rows in each.
    h5writer::appendRows(time_, hsize_t(rows), t.data());
    h5writer::appendRows(signal_, hsize_t(rows), s.data());
    h5writer::appendRows(spectrum_, hsize_t(rows), spec.data());
    rows_ += rows;
    const bool done = rows_ >= maxRows_;
    writeMarkers(done);
    emit grew(rows_);
    if (done) {
        finish();
    }
    return !complete_;
}

void LiveFileWriter::writeMarkers(bool done)
{
    const long long n = rows_;
    for (hid_t set : {hid_t(time_), hid_t(signal_), hid_t(spectrum_)}) {
        h5writer::rewriteAttr(set, "__cursor", H5T_NATIVE_LLONG, &n);
        const std::vector<long long> shape =
            set == spectrum_ ? std::vector<long long>{n, kSpectrumWidth} : std::vector<long long>{n};
        h5writer::rewriteAttr(set, "__shape", H5T_NATIVE_LLONG, shape.data());
        // The constructor stored FALSE, which leaves room for the shorter TRUE. The flush below
        // comes after the attributes, so they reach the file together with the rows.
        if (done) {
            h5writer::rewriteFixedString(set, "completed", "TRUE");
        }
        h5writer::flush(set);
    }
}

void LiveFileWriter::finish()
{
    if (complete_ || !file_) {
        return;
    }
    timer_.stop();
    writeMarkers(true);
    complete_ = true;
    // Closed before the signal, so a slot can open the file without the writer still holding it.
    // The check at the top keeps a second call from emitting again.
    closeAll();
    emit completed();
}

void LiveFileWriter::closeAll()
{
    // reset() on an empty pointer does nothing, so repeated calls are allowed. The handles become
    // -1, an invalid id in HDF5, since the old ones belong to the closed file.
    file_.reset();
    time_ = -1;
    signal_ = -1;
    spectrum_ = -1;
}

}  // namespace sondrix::devserver
