// A writer process for the single-writer/multiple-reader tests: it creates a live file and then, one
// command line on stdin at a time, appends rows ("append <rows>"), marks the file complete ("complete") or
// ends ("quit"); "finish <rows>" appends and marks complete in one flush. Each command is answered on stdout
// once its data is flushed. With "--plain" instead of a width it holds an ordinary file open for writing,
// which admits no readers, until stdin ends. A third argument "--text-completed" writes "completed" as the
// text "FALSE"/"TRUE", "--vlen-completed" as a variable-length string, as common Python writers do.
//
// With "--axis-and-data" instead of a width it writes a NetCDF4-like live file of an axis /time, a fixed
// axis /channel (16), /signal(time) and /data(time, channel), and "stream <rows> <ms>" appends one row every
// <ms> milliseconds the way a real writer does: the data's "__shape" is flushed before its extent, and the
// axis follows the data a few milliseconds later, so a reader sees the datasets at different extents.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <QString>

#include "h5writer/writer.h"

namespace {

using sondrix::h5writer::Writer;

constexpr hsize_t kChannels = 16;

class VlenCompletedWriter {
public:
    explicit VlenCompletedWriter(const QString& path, hsize_t width) : file_(path, true), width_(width)
    {
        Writer::Layout layout;
        layout.chunk = {16, width_};
        layout.maxDims = {H5S_UNLIMITED, width_};
        data_ = file_.dataset(file_.file(), "data", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {0, width_}, nullptr, layout);
        file_.attrVarString(data_, "completed", "FALSE", H5T_CSET_UTF8);
        const std::int64_t cursor = 0;
        const std::int64_t shape[2] = {0, static_cast<std::int64_t>(width_)};
        file_.attr(data_, "__cursor", H5T_STD_I64LE, H5T_NATIVE_LLONG, {}, &cursor);
        file_.attr(data_, "__shape", H5T_STD_I64LE, H5T_NATIVE_LLONG, {2}, shape);
        file_.startSwmr();
    }

    void append(hsize_t rows, bool complete)
    {
        std::vector<double> values(rows * width_);
        for (hsize_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<double>(rows_ * width_ + i);
        }
        sondrix::h5writer::appendRows(data_, rows, values.data());
        rows_ += rows;
        const auto cursor = static_cast<std::int64_t>(rows_);
        const std::int64_t shape[2] = {cursor, static_cast<std::int64_t>(width_)};
        sondrix::h5writer::rewriteAttr(data_, "__cursor", H5T_NATIVE_LLONG, &cursor);
        sondrix::h5writer::rewriteAttr(data_, "__shape", H5T_NATIVE_LLONG, shape);
        if (complete) {
            const hid_t type = H5Tcopy(H5T_C_S1);
            H5Tset_size(type, H5T_VARIABLE);
            H5Tset_cset(type, H5T_CSET_UTF8);
            const char* text = "TRUE";
            sondrix::h5writer::rewriteAttr(data_, "completed", type, &text);
            H5Tclose(type);
        }
        sondrix::h5writer::flush(data_);
    }
    hsize_t rows() const { return rows_; }

private:
    Writer file_;
    hid_t data_ = H5I_INVALID_HID;
    hsize_t width_;
    hsize_t rows_ = 0;
};

class AxisAndDataWriter {
public:
    explicit AxisAndDataWriter(const QString& path) : file_(path, true)
    {
        time_ = live("time", 1);
        file_.makeScale(time_, "time");
        std::vector<double> channels(kChannels);
        for (hsize_t c = 0; c < kChannels; ++c) {
            channels[c] = static_cast<double>(c);
        }
        const hid_t channel = file_.dataset<double>(file_.file(), "channel", {kChannels}, channels);
        file_.makeScale(channel, "channel");
        signal_ = live("signal", 1);
        file_.attachScale(signal_, time_, 0);
        data_ = live("data", 2);
        file_.attachScale(data_, time_, 0);
        file_.attachScale(data_, channel, 1);
        file_.startSwmr();
    }

    // One row: the data announce it ("__shape") before they hold it, the axis comes last.
    void row(std::chrono::milliseconds interval)
    {
        const auto step = interval / 4;
        mark(data_, rows_ + 1, rows_);
        sondrix::h5writer::flush(data_);
        std::this_thread::sleep_for(step);
        std::vector<double> values(kChannels);
        for (hsize_t c = 0; c < kChannels; ++c) {
            values[c] = static_cast<double>(rows_ * kChannels + c);
        }
        sondrix::h5writer::appendRows(data_, 1, values.data());
        mark(data_, rows_ + 1, rows_ + 1);
        sondrix::h5writer::flush(data_);
        const double signal = static_cast<double>(rows_) * 0.5;
        sondrix::h5writer::appendRows(signal_, 1, &signal);
        mark(signal_, rows_ + 1, rows_ + 1);
        sondrix::h5writer::flush(signal_);
        std::this_thread::sleep_for(step);
        const double time = static_cast<double>(rows_);
        sondrix::h5writer::appendRows(time_, 1, &time);
        sondrix::h5writer::flush(time_);
        mark(time_, rows_ + 1, rows_ + 1);
        sondrix::h5writer::flush(time_);
        ++rows_;
        std::this_thread::sleep_for(interval - 2 * step);
    }
    void complete()
    {
        for (const hid_t set : {time_, signal_, data_}) {
            sondrix::h5writer::rewriteFixedString(set, "completed", "TRUE");
            sondrix::h5writer::flush(set);
        }
    }
    hsize_t rows() const { return rows_; }

private:
    hid_t live(const char* name, int rank)
    {
        Writer::Layout layout;
        layout.chunk = {64, kChannels};
        layout.maxDims = {H5S_UNLIMITED, kChannels};
        std::vector<hsize_t> dims = {0, kChannels};
        layout.chunk.resize(static_cast<std::size_t>(rank));
        layout.maxDims.resize(static_cast<std::size_t>(rank));
        dims.resize(static_cast<std::size_t>(rank));
        const hid_t set = file_.dataset(file_.file(), name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, dims, nullptr, layout);
        file_.attrFixedString(set, "completed", "FALSE", 5);
        const std::int64_t cursor = 0;
        std::vector<std::int64_t> shape(dims.begin(), dims.end());
        file_.attr(set, "__cursor", H5T_STD_I64LE, H5T_NATIVE_LLONG, {1}, &cursor);
        file_.attr(set, "__shape", H5T_STD_I64LE, H5T_NATIVE_LLONG, {shape.size()}, shape.data());
        return set;
    }
    // A one-axis dataset's "__shape" takes the first entry only.
    static void mark(hid_t set, hsize_t shapeRows, hsize_t cursor)
    {
        const std::int64_t shape[2] = {static_cast<std::int64_t>(shapeRows), static_cast<std::int64_t>(kChannels)};
        const auto at = static_cast<std::int64_t>(cursor);
        sondrix::h5writer::rewriteAttr(set, "__shape", H5T_NATIVE_LLONG, shape);
        sondrix::h5writer::rewriteAttr(set, "__cursor", H5T_NATIVE_LLONG, &at);
    }

    Writer file_;
    hid_t time_ = H5I_INVALID_HID;
    hid_t signal_ = H5I_INVALID_HID;
    hid_t data_ = H5I_INVALID_HID;
    hsize_t rows_ = 0;
};

int axisAndData(const QString& path)
{
    AxisAndDataWriter writer(path);
    std::cout << "ready" << std::endl;
    std::string command;
    while (std::cin >> command) {
        if (command == "stream") {
            hsize_t rows = 0;
            long long ms = 0;
            std::cin >> rows >> ms;
            for (hsize_t r = 0; r < rows; ++r) {
                writer.row(std::chrono::milliseconds(ms));
            }
            std::cout << "streamed " << writer.rows() << std::endl;
        } else if (command == "complete") {
            writer.complete();
            std::cout << "completed" << std::endl;
        } else {
            break;
        }
    }
    return 0;
}

int vlenCompleted(const QString& path, hsize_t width)
{
    VlenCompletedWriter writer(path, width);
    std::cout << "ready" << std::endl;
    std::string command;
    while (std::cin >> command) {
        hsize_t rows = 0;
        if (command == "append" || command == "finish") {
            std::cin >> rows;
            writer.append(rows, command == "finish");
            std::cout << (command == "append" ? "appended " : "finished ") << writer.rows() << std::endl;
        } else {
            break;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string option = argc == 4 ? std::string(argv[3]) : std::string();
    if (argc != 3 && !(argc == 4 && (option == "--text-completed" || option == "--vlen-completed"))) {
        std::cerr << "usage: hdf5_swmr_writer <file> <width>|--plain|--axis-and-data "
                     "[--text-completed|--vlen-completed]\n";
        return 2;
    }
    try {
        const QString path = QString::fromLocal8Bit(argv[1]);
        if (std::string(argv[2]) == "--plain") {
            sondrix::h5writer::Writer plain(path);
            plain.dataset<double>(plain.file(), "x", {1}, {1.0});
            H5Fflush(plain.file(), H5F_SCOPE_GLOBAL);
            std::cout << "ready" << std::endl;
            std::string rest;
            while (std::cin >> rest) {
            }
            return 0;
        }
        if (std::string(argv[2]) == "--axis-and-data") {
            return axisAndData(path);
        }
        if (option == "--vlen-completed") {
            return vlenCompleted(path, std::stoull(argv[2]));
        }
        sondrix::h5writer::SwmrWriter writer(path, std::stoull(argv[2]), argc == 4);
        std::cout << "ready" << std::endl;
        std::string command;
        while (std::cin >> command) {
            if (command == "append") {
                hsize_t rows = 0;
                std::cin >> rows;
                writer.append(rows);
                std::cout << "appended " << writer.rows() << std::endl;
            } else if (command == "finish") {
                hsize_t rows = 0;
                std::cin >> rows;
                writer.appendAndComplete(rows);
                std::cout << "finished " << writer.rows() << std::endl;
            } else if (command == "complete") {
                writer.complete();
                std::cout << "completed" << std::endl;
            } else {
                break;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
