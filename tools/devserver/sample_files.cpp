#include "devserver/sample_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <hdf5.h>
#include <hdf5_hl.h>

namespace sondrix::devserver {

static_assert(sizeof(hid_t) == sizeof(qint64), "hid_t is kept as qint64");

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kSpectrumWidth = 32;

hid_t check(hid_t id, const char* what)
{
    if (id < 0) throw SampleFileError(std::string("Failed to ") + what);
    return id;
}

void check(herr_t status, const char* what, int)
{
    if (status < 0) throw SampleFileError(std::string("Failed to ") + what);
}

// Closes an HDF5 identifier with its own close function when it goes out of scope.
class Handle {
public:
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~Handle()
    {
        if (id_ >= 0) close_(id_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator hid_t() const { return id_; }
    hid_t release()
    {
        const hid_t id = id_;
        id_ = -1;
        return id;
    }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

Handle createFile(const QString& path, bool latestFormat)
{
    Handle fapl(check(H5Pcreate(H5P_FILE_ACCESS), "create file access properties"), H5Pclose);
    if (latestFormat) check(H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST), "set format bounds", 0);
    return Handle(check(H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl),
                        "create the sample file"),
                  H5Fclose);
}

void textAttribute(hid_t object, const char* name, const std::string& value)
{
    Handle type(check(H5Tcopy(H5T_C_S1), "copy the string type"), H5Tclose);
    check(H5Tset_size(type, value.size() + 1), "size a string type", 0);
    check(H5Tset_strpad(type, H5T_STR_NULLTERM), "pad a string type", 0);
    Handle space(check(H5Screate(H5S_SCALAR), "create a scalar space"), H5Sclose);
    Handle attr(check(H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT), "create an attribute"),
                H5Aclose);
    check(H5Awrite(attr, type, value.c_str()), "write an attribute", 0);
}

void intsAttribute(hid_t object, const char* name, const std::vector<long long>& values)
{
    const hsize_t dims[1] = {values.size()};
    Handle space(check(H5Screate_simple(1, dims, nullptr), "create an attribute space"), H5Sclose);
    Handle attr(check(H5Acreate2(object, name, H5T_STD_I64LE, space, H5P_DEFAULT, H5P_DEFAULT), "create an attribute"),
                H5Aclose);
    check(H5Awrite(attr, H5T_NATIVE_LLONG, values.data()), "write an attribute", 0);
}

void rewriteInts(hid_t object, const char* name, const std::vector<long long>& values)
{
    Handle attr(check(H5Aopen(object, name, H5P_DEFAULT), "open an attribute"), H5Aclose);
    check(H5Awrite(attr, H5T_NATIVE_LLONG, values.data()), "write an attribute", 0);
}

void rewriteText(hid_t object, const char* name, const char* value, size_t size)
{
    Handle attr(check(H5Aopen(object, name, H5P_DEFAULT), "open an attribute"), H5Aclose);
    Handle type(check(H5Aget_type(attr), "read an attribute type"), H5Tclose);
    std::vector<char> buffer(size, '\0');
    std::copy(value, value + std::strlen(value), buffer.begin());
    check(H5Awrite(attr, type, buffer.data()), "write an attribute", 0);
}

Handle doubles(hid_t parent, const char* name, const std::vector<double>& values, std::vector<hsize_t> dims)
{
    Handle space(check(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), "create a data space"),
                 H5Sclose);
    Handle set(check(H5Dcreate2(parent, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                     "create a dataset"),
               H5Dclose);
    check(H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), "write a dataset", 0);
    return Handle(set.release(), H5Dclose);
}

void makeScale(hid_t set, const char* name, const char* units, const char* longName)
{
    check(H5DSset_scale(set, name), "make a dimension scale", 0);
    textAttribute(set, "units", units);
    textAttribute(set, "long_name", longName);
}

void attach(hid_t set, hid_t scale, unsigned axis)
{
    check(H5DSattach_scale(set, scale, axis), "attach a dimension scale", 0);
}

std::vector<double> linspace(double from, double to, int n)
{
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) out[i] = from + (to - from) * i / (n - 1);
    return out;
}
}  // namespace

void writeSweepFile(const QString& path)
{
    Handle file = createFile(path, false);
    const int n = 501;
    const std::vector<double> freq = linspace(4.0e9, 6.0e9, n);
    std::vector<double> amplitude(n), phase(n);
    for (int i = 0; i < n; ++i) {
        const double detune = (freq[i] - 5.1e9) / 4.0e6;
        amplitude[i] = 1.0 - 0.8 / (1.0 + detune * detune);
        phase[i] = std::atan(detune);
    }
    Handle f(doubles(file, "frequency", freq, {hsize_t(n)}).release(), H5Dclose);
    makeScale(f, "frequency", "Hz", "Drive frequency");
    Handle a(doubles(file, "amplitude", amplitude, {hsize_t(n)}).release(), H5Dclose);
    textAttribute(a, "units", "V");
    textAttribute(a, "long_name", "Transmitted amplitude");
    attach(a, f, 0);
    Handle p(doubles(file, "phase", phase, {hsize_t(n)}).release(), H5Dclose);
    textAttribute(p, "units", "rad");
    textAttribute(p, "long_name", "Phase");
    textAttribute(p, "__join_plot", "/amplitude");
    attach(p, f, 0);
}

void writeMapFile(const QString& path)
{
    Handle file = createFile(path, false);
    textAttribute(file, "_NCProperties", "version=2,devserver=1");
    const int nx = 64;
    const int ny = 48;
    Handle x(doubles(file, "x", linspace(-1.0, 1.0, nx), {hsize_t(nx)}).release(), H5Dclose);
    makeScale(x, "x", "mm", "Position x");
    Handle y(doubles(file, "y", linspace(-0.75, 0.75, ny), {hsize_t(ny)}).release(), H5Dclose);
    makeScale(y, "y", "mm", "Position y");
    std::vector<double> intensity(nx * ny);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double px = -1.0 + 2.0 * i / (nx - 1);
            const double py = -0.75 + 1.5 * j / (ny - 1);
            intensity[j * nx + i] = std::exp(-(px * px + py * py) * 4.0) * (1.0 + 0.2 * std::cos(12.0 * px));
        }
    }
    Handle map(doubles(file, "intensity", intensity, {hsize_t(ny), hsize_t(nx)}).release(), H5Dclose);
    textAttribute(map, "units", "counts/s");
    textAttribute(map, "long_name", "Detector intensity");
    attach(map, y, 0);
    attach(map, x, 1);
    Handle group(check(H5Gcreate2(file, "calibration", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), "create a group"),
                 H5Gclose);
    Handle gain(doubles(group, "gain", linspace(0.9, 1.1, nx), {hsize_t(nx)}).release(), H5Dclose);
    textAttribute(gain, "units", "1");
    attach(gain, x, 0);
}

void writeComplexFile(const QString& path)
{
    Handle file = createFile(path, false);
    const int n = 256;
    const std::vector<double> freq = linspace(-50.0e6, 50.0e6, n);
    Handle f(doubles(file, "frequency", freq, {hsize_t(n)}).release(), H5Dclose);
    makeScale(f, "frequency", "Hz", "Detuning");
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
        const double denomIm = 2.0 * w;
        const double norm = denomRe * denomRe + denomIm * denomIm;
        response[k] = {1.0 - kappa * denomRe / norm, kappa * denomIm / norm};
    }
    Handle type(check(H5Tcreate(H5T_COMPOUND, sizeof(Pair)), "create the complex type"), H5Tclose);
    check(H5Tinsert(type, "r", HOFFSET(Pair, r), H5T_NATIVE_DOUBLE), "build the complex type", 0);
    check(H5Tinsert(type, "i", HOFFSET(Pair, i), H5T_NATIVE_DOUBLE), "build the complex type", 0);
    const hsize_t dims[1] = {hsize_t(n)};
    Handle space(check(H5Screate_simple(1, dims, nullptr), "create a data space"), H5Sclose);
    Handle set(
        check(H5Dcreate2(file, "response", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), "create a dataset"),
        H5Dclose);
    check(H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, response.data()), "write a dataset", 0);
    textAttribute(set, "long_name", "Reflection coefficient");
    attach(set, f, 0);
}

void writeChannelsFile(const QString& path)
{
    Handle file = createFile(path, false);
    textAttribute(file, "_NCProperties", "version=2,devserver=1");
    const int nt = 20;
    const int nc = 16;
    Handle time(doubles(file, "time", linspace(0.0, 9.5, nt), {hsize_t(nt)}).release(), H5Dclose);
    makeScale(time, "time", "s", "Time");
    // The netCDF library stores a dimension without a coordinate variable like this: values never written,
    // the name of the dimension after the sentence, right-aligned in ten places.
    Handle channel(doubles(file, "channel", std::vector<double>(nc, 0.0), {hsize_t(nc)}).release(), H5Dclose);
    check(H5DSset_scale(channel, "This is a netCDF dimension but not a netCDF variable.        16"),
          "make a dimension scale", 0);
    std::vector<double> counts(nt * nc);
    std::vector<double> offset(nc);
    for (int c = 0; c < nc; ++c) {
        offset[c] = 0.5 * std::sin(0.4 * c);
        for (int t = 0; t < nt; ++t) {
            counts[t * nc + c] = 100.0 * std::exp(-0.15 * t) * (1.0 + 0.3 * std::cos(0.8 * c)) + offset[c];
        }
    }
    Handle map(doubles(file, "counts", counts, {hsize_t(nt), hsize_t(nc)}).release(), H5Dclose);
    textAttribute(map, "units", "1/s");
    textAttribute(map, "long_name", "Counts per channel");
    attach(map, time, 0);
    attach(map, channel, 1);
    Handle line(doubles(file, "offset", offset, {hsize_t(nc)}).release(), H5Dclose);
    textAttribute(line, "units", "V");
    textAttribute(line, "long_name", "Channel offset");
    attach(line, channel, 0);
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
    painter.end();
    if (!image.save(path, "PNG")) throw SampleFileError("Failed to write the sample image");
}

void writePdfFile(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("Cooldown report"));
    QPainter painter(&writer);
    if (!painter.isActive()) throw SampleFileError("Failed to write the sample report");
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
    for (int i = 0; i < 10; ++i) painter.drawLine(500 + i * 600, 6000, 800 + i * 600, 5200 + (i % 3) * 300);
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
    : QObject(parent), path_(path), maxRows_(maxRows)
{
    Handle file = createFile(path, true);
    auto chunked = [&](const char* name, int rank, hsize_t width) {
        const hsize_t dims[2] = {0, width};
        const hsize_t maxDims[2] = {H5S_UNLIMITED, width};
        const hsize_t chunk[2] = {256, width};
        Handle space(check(H5Screate_simple(rank, dims, maxDims), "create a growing space"), H5Sclose);
        Handle dcpl(check(H5Pcreate(H5P_DATASET_CREATE), "create dataset properties"), H5Pclose);
        check(H5Pset_chunk(dcpl, rank, chunk), "set the chunk size", 0);
        Handle set(check(H5Dcreate2(file, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT),
                         "create a growing dataset"),
                   H5Dclose);
        // The live markers must exist before single-writer mode starts; afterwards they are only rewritten.
        textAttribute(set, "completed", "FALSE");
        intsAttribute(set, "__cursor", {0});
        intsAttribute(set, "__shape",
                      rank == 1 ? std::vector<long long>{0} : std::vector<long long>{0, (long long)width});
        return set.release();
    };
    Handle time(chunked("time", 1, 1), H5Dclose);
    makeScale(time, "time", "s", "Time");
    Handle signal(chunked("signal", 1, 1), H5Dclose);
    textAttribute(signal, "units", "K");
    textAttribute(signal, "long_name", "Mixing-chamber temperature");
    attach(signal, time, 0);
    Handle spectrum(chunked("spectrum", 2, kSpectrumWidth), H5Dclose);
    textAttribute(spectrum, "long_name", "Noise spectrum");
    attach(spectrum, time, 0);
    check(H5Fstart_swmr_write(file), "start single-writer mode", 0);
    time_ = time.release();
    signal_ = signal.release();
    spectrum_ = spectrum.release();
    file_ = file.release();
    connect(&timer_, &QTimer::timeout, this, [this]() {
        try {
            if (!step(rowsPerStep_)) timer_.stop();
        } catch (const SampleFileError&) {
            timer_.stop();
            closeAll();
        }
    });
}

LiveFileWriter::~LiveFileWriter()
{
    closeAll();
}

void LiveFileWriter::start(std::chrono::milliseconds interval, int rowsPerStep)
{
    rowsPerStep_ = rowsPerStep;
    timer_.start(interval);
}

bool LiveFileWriter::step(int rows)
{
    if (complete_) return false;
    rows = std::min(rows, maxRows_ - rows_);
    if (rows <= 0) {
        finish();
        return false;
    }
    const hsize_t start = rows_;
    const hsize_t total = rows_ + rows;
    std::vector<double> t(rows), s(rows), spec(size_t(rows) * kSpectrumWidth);
    for (int k = 0; k < rows; ++k) {
        const double seconds = 0.5 * double(start + k);
        t[k] = seconds;
        s[k] = 0.012 + 290.0 * std::exp(-seconds / 600.0) + 0.0005 * std::sin(seconds);
        for (int b = 0; b < kSpectrumWidth; ++b) {
            spec[size_t(k) * kSpectrumWidth + b] = 1.0 / (1.0 + b) + 0.1 * std::sin(seconds / 10.0 + b);
        }
    }
    auto append = [&](hid_t set, int rank, const double* data) {
        const hsize_t newDims[2] = {total, kSpectrumWidth};
        check(H5Dset_extent(set, newDims), "extend a growing dataset", 0);
        Handle fileSpace(check(H5Dget_space(set), "get a data space"), H5Sclose);
        const hsize_t offset[2] = {start, 0};
        const hsize_t count[2] = {hsize_t(rows), kSpectrumWidth};
        check(H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, offset, nullptr, count, nullptr), "select rows", 0);
        Handle memSpace(check(H5Screate_simple(rank, count, nullptr), "create a memory space"), H5Sclose);
        check(H5Dwrite(set, H5T_NATIVE_DOUBLE, memSpace, fileSpace, H5P_DEFAULT, data), "append rows", 0);
    };
    append(time_, 1, t.data());
    append(signal_, 1, s.data());
    append(spectrum_, 2, spec.data());
    rows_ = int(total);
    const bool done = rows_ >= maxRows_;
    writeMarkers(done);
    emit grew(rows_);
    if (done) finish();
    return !complete_;
}

void LiveFileWriter::writeMarkers(bool done)
{
    const long long n = rows_;
    for (hid_t set : {hid_t(time_), hid_t(signal_), hid_t(spectrum_)}) {
        rewriteInts(set, "__cursor", {n});
        rewriteInts(set, "__shape",
                    set == spectrum_ ? std::vector<long long>{n, kSpectrumWidth} : std::vector<long long>{n});
        if (done) rewriteText(set, "completed", "TRUE", 6);
        check(H5Dflush(set), "flush a growing dataset", 0);
    }
}

void LiveFileWriter::finish()
{
    if (complete_ || file_ < 0) return;
    timer_.stop();
    writeMarkers(true);
    complete_ = true;
    closeAll();
    emit completed();
}

void LiveFileWriter::closeAll()
{
    for (qint64* id : {&spectrum_, &signal_, &time_}) {
        if (*id >= 0) H5Dclose(*id);
        *id = -1;
    }
    if (file_ >= 0) H5Fclose(file_);
    file_ = -1;
}

}  // namespace sondrix::devserver
