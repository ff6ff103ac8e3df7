#pragma once
// Writes HDF5 files through the library's C API: the stand-in server's sample files, the test fixtures and
// the recorder all write through this one writer, so a fixture never depends on the reading layer under test.
// Every failing call throws WriteError.
// THREADING: a Writer is used by one thread at a time; SwmrWriter says which thread runs what.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <QString>

#include <hdf5.h>

#include "h5writer/write_error.h"

namespace sondrix::h5writer {

template <typename T>
hid_t nativeOf();

// A file being written; every id made through it is closed, newest first, when it goes.
class Writer {
public:
    // `latestFormat` is what single-writer mode needs.
    explicit Writer(const QString& path, bool latestFormat = false);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    hid_t file() const { return file_; }
    // Keeps an id to be closed with the file; throws when `id` is invalid.
    hid_t keep(hid_t id);
    hid_t group(hid_t loc, const char* name);

    struct Layout {
        std::vector<hsize_t> chunk;    // empty: contiguous
        int deflate = -1;              // compression level, -1: none
        std::vector<hsize_t> maxDims;  // empty: fixed extent
    };
    // `data` holds the elements in the memory type, row-major; null: nothing written yet.
    hid_t dataset(hid_t loc, const char* name, hid_t fileType, hid_t memType, const std::vector<hsize_t>& dims,
                  const void* data, const Layout& layout);
    hid_t dataset(hid_t loc, const char* name, hid_t fileType, hid_t memType, const std::vector<hsize_t>& dims,
                  const void* data)
    {
        return dataset(loc, name, fileType, memType, dims, data, Layout{});
    }
    template <typename T>
    hid_t dataset(hid_t loc, const char* name, const std::vector<hsize_t>& dims, const std::vector<T>& data,
                  const Layout& layout)
    {
        return dataset(loc, name, nativeOf<T>(), nativeOf<T>(), dims, data.data(), layout);
    }
    // An overload rather than a default argument: clang cannot take `Layout{}` as a default before the
    // enclosing class is complete.
    template <typename T>
    hid_t dataset(hid_t loc, const char* name, const std::vector<hsize_t>& dims, const std::vector<T>& data)
    {
        return dataset(loc, name, dims, data, Layout{});
    }

    // dims empty: a scalar attribute.
    void attr(hid_t loc, const char* name, hid_t fileType, hid_t memType, const std::vector<hsize_t>& dims,
              const void* data);
    template <typename T>
    void attr(hid_t loc, const char* name, const std::vector<hsize_t>& dims, const std::vector<T>& data)
    {
        attr(loc, name, nativeOf<T>(), nativeOf<T>(), dims, data.data());
    }
    template <typename T>
    void attrScalar(hid_t loc, const char* name, T value)
    {
        attr(loc, name, nativeOf<T>(), nativeOf<T>(), {}, &value);
    }
    // A fixed-length string of `size` bytes holding `bytes` (padded with zeros when shorter).
    void attrFixedString(hid_t loc, const char* name, const std::string& bytes, std::size_t size,
                         ::H5T_cset_t cset = ::H5T_CSET_ASCII, ::H5T_str_t pad = ::H5T_STR_NULLPAD);
    // A null-terminated ASCII string one byte longer than `text`, as the C and netCDF libraries write them.
    void attrText(hid_t loc, const char* name, const std::string& text);
    void attrVarString(hid_t loc, const char* name, const std::string& bytes, ::H5T_cset_t cset = ::H5T_CSET_UTF8);
    // `null` entries stay unset (null pointers).
    void attrVarStrings(hid_t loc, const char* name, const std::vector<const char*>& texts,
                        ::H5T_cset_t cset = ::H5T_CSET_ASCII);

    // Dimension scales: `set` becomes a scale named `name`; `scale` is attached to axis `axis` of `set`.
    void makeScale(hid_t set, const char* name);
    void attachScale(hid_t set, hid_t scale, unsigned axis);

    // Starts single-writer / multiple-reader mode: from here on attributes may only be rewritten in place,
    // so a live dataset's markers must exist before.
    void startSwmr();

    void close();

private:
    hid_t file_ = H5I_INVALID_HID;
    std::vector<hid_t> ids_;
};

// In-place changes, the only ones single-writer mode allows.
// Writes `data` (in `memType`) over the existing attribute `name` of `object`.
void rewriteAttr(hid_t object, const char* name, hid_t memType, const void* data);
// Writes `text` over an existing fixed-length string attribute, padded with zeros to the attribute's size.
void rewriteFixedString(hid_t object, const char* name, const std::string& text);
// Extends `set` by `rows` along its first axis and writes them (`data` in `memType`, row-major).
void appendRows(hid_t set, hsize_t rows, const void* data, hid_t memType = H5T_NATIVE_DOUBLE);
// Makes what was written to `set` visible to readers.
void flush(hid_t set);

// The library of 1.10 looks filter plugins up only to read: a writer registers the filter itself, from the
// plugin `library` (e.g. "libh5lz4.so") in the library's default plugin folder, where Debian's packages put
// it. False when the plugin is missing or does not load.
bool registerFilterPlugin(const char* library);

// A live file: one chunked, extendible 2-D dataset "/data" of doubles (rows of `width`) with the
// attributes "completed", "__cursor" and "__shape", created before single-writer mode starts; append()
// then only changes values in place, as that mode requires.
// THREADING: append() and complete() run on the thread that calls them or, after startThread(), on the
// writer's own thread only; the go-ahead and progress counters are atomics read by the test's thread.
class SwmrWriter {
public:
    // With `textCompleted`, "completed" is the text "FALSE" (later "TRUE"), as live files mark it; else an
    // integer 0 (later 1).
    SwmrWriter(const QString& path, hsize_t width, bool textCompleted = false);
    ~SwmrWriter();
    SwmrWriter(const SwmrWriter&) = delete;
    SwmrWriter& operator=(const SwmrWriter&) = delete;

    // Appends `rows` rows (row r holds r * width + column), updates the attributes in place and flushes.
    void append(hsize_t rows);
    void complete();
    // Appends and marks complete in one flush, so a reader sees both at once.
    void appendAndComplete(hsize_t rows);
    hsize_t rows() const { return rows_; }

    // Appends `batches` batches of `rows` rows on a thread of its own, one batch after each go-ahead.
    void startThread(int batches, hsize_t rowsPerBatch);
    void allowNextBatch() { allowed_.fetch_add(1); }
    int batchesWritten() const { return written_.load(); }
    bool failed() const { return failed_.load(); }
    void join();

private:
    void writeBatches(int batches, hsize_t rowsPerBatch);
    void appendRows(hsize_t rows);
    void markComplete();

    Writer file_;
    hid_t dataset_ = H5I_INVALID_HID;
    hsize_t width_;
    bool textCompleted_;
    hsize_t rows_ = 0;
    std::thread thread_;
    std::atomic<int> allowed_{0};
    std::atomic<int> written_{0};
    std::atomic<bool> failed_{false};
};

}  // namespace sondrix::h5writer
