/*
 * Writes HDF5 files for tests through the C library, whose negative results become exceptions.
 * Writer makes a whole file: each group or dataset it creates goes through keep(), and close()
 * releases them all before the file. SwmrWriter makes one growing dataset that can be read while
 * it is written: its constructor creates everything and then starts single-writer mode, after
 * which rows are appended and the completed flag set, directly or from a thread. That thread and
 * its controller meet through allowed_, which lets batches go, and written_, which counts them.
 */
#include "support/hdf5_writer.h"

#include <dlfcn.h>

#include <chrono>
#include <stdexcept>

namespace sondrix::hdf5::fixtures {

// Looks only in the first folder of HDF5's plugin search path. A missing folder, library or entry
// point, or a refused registration, gives false rather than an exception.
bool registerFilterPlugin(const char* library)
{
    char folder[1024] = {};
    if (H5PLget(0, folder, sizeof folder) < 0) {
        return false;
    }
    void* handle = dlopen((std::string(folder) + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return false;
    }
    using InfoFunction = const void* (*)();
    const auto info = reinterpret_cast<InfoFunction>(dlsym(handle, "H5PLget_plugin_info"));
    return info != nullptr && H5Zregister(info()) >= 0;  // the plugin stays loaded for the process
}

namespace {
void check(herr_t status, const char* what)
{
    if (status < 0) {
        throw std::runtime_error(std::string("fixture: ") + what);
    }
}
// Returns the id it was given, so a create call can be wrapped in place.
hid_t checkId(hid_t id, const char* what)
{
    check(id < 0 ? -1 : 0, what);
    return id;
}
// HDF5 has a separate close function for each kind of object, so the library is asked what the id
// is. An id it no longer knows falls to the default and is left alone.
void closeAny(hid_t id)
{
    switch (H5Iget_type(id)) {
        case H5I_GROUP:
            H5Gclose(id);
            break;
        case H5I_DATASET:
            H5Dclose(id);
            break;
        case H5I_DATATYPE:
            H5Tclose(id);
            break;
        case H5I_DATASPACE:
            H5Sclose(id);
            break;
        case H5I_ATTR:
            H5Aclose(id);
            break;
        case H5I_GENPROP_LST:
            H5Pclose(id);
            break;
        default:
            break;
    }
}
// Empty `dims` make a scalar, while {2} makes a one-dimensional array of two. The space is closed
// before the attribute id is checked, so a failed creation doesn't leak it.
void createAttr(hid_t loc, const char* name, hid_t fileType, hid_t memType, const std::vector<hsize_t>& dims,
                const void* data)
{
    const hid_t space =
        dims.empty() ? H5Screate(H5S_SCALAR) : H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
    const hid_t a = H5Acreate2(loc, name, fileType, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Sclose(space);
    checkId(a, "create attribute");
    const herr_t status = H5Awrite(a, memType, data);
    H5Aclose(a);
    check(status, "write attribute");
}
}  // namespace

// These give the type of the values in memory; HDF5 converts from it to the file type on writing.
// They are functions because the H5T_NATIVE names are initialised by the library at run time and
// aren't compile-time constants.
template <>
hid_t nativeOf<std::int8_t>()
{
    return H5T_NATIVE_SCHAR;
}
template <>
hid_t nativeOf<std::uint8_t>()
{
    return H5T_NATIVE_UCHAR;
}
template <>
hid_t nativeOf<std::int16_t>()
{
    return H5T_NATIVE_SHORT;
}
template <>
hid_t nativeOf<std::uint16_t>()
{
    return H5T_NATIVE_USHORT;
}
template <>
hid_t nativeOf<std::int32_t>()
{
    return H5T_NATIVE_INT;
}
template <>
hid_t nativeOf<std::uint32_t>()
{
    return H5T_NATIVE_UINT;
}
// LLONG rather than LONG, which is only 32 bits wide on some platforms.
template <>
hid_t nativeOf<std::int64_t>()
{
    return H5T_NATIVE_LLONG;
}
template <>
hid_t nativeOf<std::uint64_t>()
{
    return H5T_NATIVE_ULLONG;
}
template <>
hid_t nativeOf<float>()
{
    return H5T_NATIVE_FLOAT;
}
template <>
hid_t nativeOf<double>()
{
    return H5T_NATIVE_DOUBLE;
}

// An existing file at `path` is emptied.
Writer::Writer(const QString& path, bool latestFormat)
{
    const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
    if (latestFormat) {
        H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    }
    file_ = H5Fcreate(path.toUtf8().constData(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
    H5Pclose(fapl);
    checkId(file_, "create file");
}

Writer::~Writer()
{
    close();
}

// Ids go in reverse order of creation and before the file, because HDF5 by default keeps a file
// open while objects in it are. Clearing the list and file_ makes a second call, such as the
// destructor's, do nothing.
void Writer::close()
{
    for (auto it = ids_.rbegin(); it != ids_.rend(); ++it) {
        closeAny(*it);
    }
    ids_.clear();
    if (file_ >= 0) {
        H5Fclose(file_);
        file_ = H5I_INVALID_HID;
    }
}

// A failed id throws before it is stored, so ids_ holds only valid ones. The caller may use the
// returned id, but close() releases it.
hid_t Writer::keep(hid_t id)
{
    ids_.push_back(checkId(id, "make id"));
    return id;
}

hid_t Writer::group(hid_t loc, const char* name)
{
    return keep(H5Gcreate2(loc, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
}

// Without maxDims the size is fixed at `dims`. HDF5 needs a chunked layout for growth or
// compression, so set `chunk` with either. A negative `deflate` means no compression, and null
// `data` leaves the dataset unwritten.
hid_t Writer::dataset(hid_t loc, const char* name, hid_t fileType, hid_t memType, const std::vector<hsize_t>& dims,
                      const void* data, const Layout& layout)
{
    const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(),
                                         layout.maxDims.empty() ? nullptr : layout.maxDims.data());
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    if (!layout.chunk.empty()) {
        check(H5Pset_chunk(dcpl, static_cast<int>(layout.chunk.size()), layout.chunk.data()), "chunk");
    }
    if (layout.deflate >= 0) {
        check(H5Pset_deflate(dcpl, static_cast<unsigned>(layout.deflate)), "deflate");
    }
    const hid_t id = H5Dcreate2(loc, name, fileType, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    H5Pclose(dcpl);
    H5Sclose(space);
    keep(id);
    if (data != nullptr) {
        check(H5Dwrite(id, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), "write dataset");
    }
    return id;
}

void Writer::attr(hid_t loc, const char* name, hid_t fileType, hid_t memType, const std::vector<hsize_t>& dims,
                  const void* data)
{
    createAttr(loc, name, fileType, memType, dims, data);
}

void Writer::attrFixedString(hid_t loc, const char* name, const std::string& bytes, std::size_t size, ::H5T_cset_t cset)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, size);
    H5Tset_strpad(type, H5T_STR_NULLPAD);
    H5Tset_cset(type, cset);
    // HDF5 reads exactly `size` bytes, so the buffer must have that length: "abc" with size 5 gets
    // two zero bytes, with size 2 it is cut to "ab".
    std::string buffer = bytes;
    buffer.resize(size, '\0');
    attr(loc, name, type, type, {}, buffer.data());
    H5Tclose(type);
}

void Writer::attrVarString(hid_t loc, const char* name, const std::string& bytes, ::H5T_cset_t cset)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, cset);
    // In memory a variable-length string is a pointer, so the write takes the pointer's address,
    // not the text's.
    const char* text = bytes.c_str();
    attr(loc, name, type, type, {}, &text);
    H5Tclose(type);
}

void Writer::attrVarStrings(hid_t loc, const char* name, const std::vector<const char*>& texts, ::H5T_cset_t cset)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, cset);
    // The vector already is the array of pointers HDF5 expects. An empty list makes an array of
    // length zero, not a scalar.
    attr(loc, name, type, type, {texts.size()}, texts.data());
    H5Tclose(type);
}

// ---- SwmrWriter ----

SwmrWriter::SwmrWriter(const QString& path, hsize_t width, bool textCompleted)
    : width_(width), textCompleted_(textCompleted)
{
    const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
    // Single-writer mode needs the latest file format.
    H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    file_ = checkId(H5Fcreate(path.toUtf8().constData(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl), "create live file");
    H5Pclose(fapl);

    // Starts with no rows and can grow only in rows. A chunk holds 16 of them, so 40 rows take
    // three chunks.
    const hsize_t dims[2] = {0, width_};
    const hsize_t maxDims[2] = {H5S_UNLIMITED, width_};
    const hsize_t chunk[2] = {16, width_};
    const hid_t space = H5Screate_simple(2, dims, maxDims);
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(dcpl, 2, chunk);
    dataset_ = checkId(H5Dcreate2(file_, "data", H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT), "dataset");
    H5Pclose(dcpl);
    H5Sclose(space);

    // Attributes cannot be created once single-writer mode has started: they exist from the beginning.
    const std::int32_t completed = 0;
    const std::int64_t cursor = 0;
    const std::int64_t shape[2] = {0, static_cast<std::int64_t>(width_)};
    if (textCompleted_) {
        const hid_t text = H5Tcopy(H5T_C_S1);
        // "FALSE" fills all five bytes with no terminator, hence the null-padded type.
        H5Tset_size(text, 5);
        H5Tset_strpad(text, H5T_STR_NULLPAD);
        createAttr(dataset_, "completed", text, text, {}, "FALSE");
        H5Tclose(text);
    } else {
        createAttr(dataset_, "completed", H5T_STD_I32LE, H5T_NATIVE_INT, {}, &completed);
    }
    createAttr(dataset_, "__cursor", H5T_STD_I64LE, H5T_NATIVE_LLONG, {}, &cursor);
    createAttr(dataset_, "__shape", H5T_STD_I64LE, H5T_NATIVE_LLONG, {2}, shape);
    check(H5Fstart_swmr_write(file_), "start single-writer mode");
}

SwmrWriter::~SwmrWriter()
{
    // The thread uses dataset_ and file_, so it must end before they are closed.
    join();
    H5Dclose(dataset_);
    H5Fclose(file_);
}

namespace {
void writeAttr(hid_t object, const char* name, hid_t memType, const void* data)
{
    const hid_t a = checkId(H5Aopen(object, name, H5P_DEFAULT), "open live attribute");
    const herr_t status = H5Awrite(a, memType, data);
    H5Aclose(a);
    check(status, "update live attribute");
}
}  // namespace

void SwmrWriter::append(hsize_t rows)
{
    appendRows(rows);
    check(H5Dflush(dataset_), "flush");
}

// One flush covers both rows and flag; append() followed by complete() flushes the rows first,
// with the flag still unset.
void SwmrWriter::appendAndComplete(hsize_t rows)
{
    appendRows(rows);
    markComplete();
    check(H5Dflush(dataset_), "flush");
}

// Values count on through the dataset: with width 3 and two rows present, two more rows hold 6 to
// 11. Flushing is left to the callers.
void SwmrWriter::appendRows(hsize_t rows)
{
    const hsize_t newDims[2] = {rows_ + rows, width_};
    check(H5Dset_extent(dataset_, newDims), "extend");
    std::vector<double> values(rows * width_);
    for (hsize_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<double>(rows_ * width_ + i);
    }
    // Fetched after the extension, since it is a copy of the current extent and the new rows must
    // lie inside it.
    const hid_t fileSpace = H5Dget_space(dataset_);
    const hsize_t start[2] = {rows_, 0};
    const hsize_t count[2] = {rows, width_};
    H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, start, nullptr, count, nullptr);
    const hid_t memSpace = H5Screate_simple(2, count, nullptr);
    const herr_t status = H5Dwrite(dataset_, H5T_NATIVE_DOUBLE, memSpace, fileSpace, H5P_DEFAULT, values.data());
    H5Sclose(memSpace);
    H5Sclose(fileSpace);
    check(status, "append rows");
    // Advanced only after a successful write, so __cursor and __shape don't count rows that
    // failed.
    rows_ += rows;
    const std::int64_t cursor = static_cast<std::int64_t>(rows_);
    const std::int64_t shape[2] = {static_cast<std::int64_t>(rows_), static_cast<std::int64_t>(width_)};
    writeAttr(dataset_, "__cursor", H5T_NATIVE_LLONG, &cursor);
    writeAttr(dataset_, "__shape", H5T_NATIVE_LLONG, shape);
}

void SwmrWriter::complete()
{
    markComplete();
    check(H5Dflush(dataset_), "flush");
}

void SwmrWriter::markComplete()
{
    if (textCompleted_) {
        const hid_t text = H5Tcopy(H5T_C_S1);
        H5Tset_size(text, 5);
        H5Tset_strpad(text, H5T_STR_NULLPAD);
        // Padded to the five bytes of the attribute's existing type.
        const char value[5] = {'T', 'R', 'U', 'E', '\0'};
        writeAttr(dataset_, "completed", text, value);
        H5Tclose(text);
        return;
    }
    const std::int32_t completed = 1;
    writeAttr(dataset_, "completed", H5T_NATIVE_INT, &completed);
}

// Call join() before starting again: assigning over a running std::thread ends the program.
void SwmrWriter::startThread(int batches, hsize_t rowsPerBatch)
{
    thread_ = std::thread([this, batches, rowsPerBatch] {
        try {
            writeBatches(batches, rowsPerBatch);
        } catch (const std::exception&) {
            // An exception leaving the thread would end the process. written_ jumps to the full
            // count so that waiting on it ends, and failed_ is set first so that it is visible by
            // then.
            failed_ = true;
            written_.store(batches);
        }
    });
}

void SwmrWriter::writeBatches(int batches, hsize_t rowsPerBatch)
{
    {
        for (int b = 0; b < batches; ++b) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Batch b needs allowed_ above b: a value of 2 lets batches 0 and 1 go and holds batch
            // 2. After 60 seconds the batch is written anyway.
            while (allowed_.load() <= b && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            append(rowsPerBatch);
            if (b == batches - 1) {
                complete();
            }
            // Raised after the flush, and for the last batch after the flag too, so a count of n
            // means n batches are out.
            written_.fetch_add(1);
        }
    }
}

void SwmrWriter::join()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace sondrix::hdf5::fixtures
