/*
 * Wraps the HDF5 C library so that failed calls become WriteError and ids get closed. Writer owns
 * a file and the ids of the groups and datasets made through it until close; Scoped holds the
 * short-lived ids. The free functions change attributes and grow datasets in place, which still
 * works in single-writer mode. SwmrWriter builds on both: it creates its dataset and attributes,
 * starts that mode and then appends rows, either from the caller or from its own thread, paced by
 * the counters allowed_ and written_.
 */
#include "h5writer/writer.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>

#include <QFile>

#include <hdf5_hl.h>

namespace sondrix::h5writer {

namespace {
// HDF5 reports failure as a negative status. `what` completes the sentence "Failed to ...", so it
// starts with a verb.
void check(herr_t status, const char* what)
{
    if (status < 0) {
        throw WriteError(std::string("Failed to ") + what);
    }
}

// Hands the id back, so a creating call can be checked in the same expression.
hid_t checkId(hid_t id, const char* what)
{
    if (id < 0) {
        throw WriteError(std::string("Failed to ") + what);
    }
    return id;
}

// HDF5 has a separate close call for each kind of object, so the kind is asked of the library.
// Other kinds and invalid ids are ignored, as are close failures, since this also runs in
// destructors.
void closeAny(hid_t id)
{
    switch (H5Iget_type(id)) {
        case H5I_FILE:
            H5Fclose(id);
            break;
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

// An id closed when it goes out of scope, for the short-lived ones (spaces, property lists, types).
class Scoped {
public:
    // Throws on a failed id before the object exists, so the destructor only sees valid ones.
    Scoped(hid_t id, const char* what) : id_(checkId(id, what)) {}
    ~Scoped() { closeAny(id_); }
    // A copy would close the same id a second time.
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    operator hid_t() const { return id_; }

private:
    hid_t id_;
};

// Empty dims mean a scalar, which holds one value, not an empty array. Without `maxDims` the size
// is fixed at `dims`. The id comes back unchecked; the callers wrap it in Scoped.
hid_t makeSpace(const std::vector<hsize_t>& dims, const hsize_t* maxDims = nullptr)
{
    return dims.empty() ? H5Screate(H5S_SCALAR) : H5Screate_simple(static_cast<int>(dims.size()), dims.data(), maxDims);
}

hid_t stringType(std::size_t size, ::H5T_cset_t cset, ::H5T_str_t pad)
{
    // The predefined string type cannot be changed, so a copy is adjusted. The caller owns the
    // result; on failure it is closed here because nothing else holds it yet.
    const hid_t type = checkId(H5Tcopy(H5T_C_S1), "copy the string type");
    if (H5Tset_size(type, size) < 0 || H5Tset_strpad(type, pad) < 0 || H5Tset_cset(type, cset) < 0) {
        H5Tclose(type);
        throw WriteError("Failed to make a string type");
    }
    return type;
}
}  // namespace

bool registerFilterPlugin(const char* library)
{
    // Takes the first folder of HDF5's plugin search path; `library` is a file name within it.
    // Failures return false rather than throw.
    char folder[1024] = {};
    if (H5PLget(0, folder, sizeof folder) < 0) {
        return false;
    }
    void* handle = dlopen((std::string(folder) + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return false;
    }
    using InfoFunction = const void* (*)();
    // This is the entry point HDF5 plugins export; it returns the filter's description, which
    // H5Zregister takes. HDF5 calls the filter through it later, so the code has to stay loaded.
    const auto info = reinterpret_cast<InfoFunction>(dlsym(handle, "H5PLget_plugin_info"));
    return info != nullptr && H5Zregister(info()) >= 0;  // the plugin stays loaded for the process
}

// The specialisations give the in-memory type for a C++ type, in the machine's own byte order; the
// type in the file is chosen separately. These ids belong to the library and must not be closed.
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
// The long long type is 64 bits wide, so it fits whether std::int64_t is long or long long on the
// platform.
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

// ---- Writer ----

Writer::Writer(const QString& path, bool latestFormat)
{
    const Scoped fapl(H5Pcreate(H5P_FILE_ACCESS), "create file access properties");
    // Single-writer mode needs the newer file format, which is why SwmrWriter passes true.
    if (latestFormat) {
        check(H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST), "set the format bounds");
    }
    // An existing file at this path is emptied.
    file_ =
        checkId(H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl), "create the file");
}

Writer::~Writer()
{
    close();
}

// Closes in reverse order of creation, so objects go before the groups they were made in, and the
// file goes last. A second call finds nothing to do, which lets the destructor follow an explicit
// close.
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

// The id is checked before it is stored, so ids_ holds valid ids only. The caller may use the
// returned id but must not close it.
hid_t Writer::keep(hid_t id)
{
    ids_.push_back(checkId(id, "make an HDF5 object"));
    return id;
}

hid_t Writer::group(hid_t loc, const char* name)
{
    return keep(H5Gcreate2(loc, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
}

// `fileType` is the form on disk and `memType` the form of `data`; HDF5 converts between them. The
// returned id stays owned by the writer.
hid_t Writer::dataset(hid_t loc, const char* name, hid_t fileType, hid_t memType, const std::vector<hsize_t>& dims,
                      const void* data, const Layout& layout)
{
    const Scoped space(makeSpace(dims, layout.maxDims.empty() ? nullptr : layout.maxDims.data()),
                       "create a data space");
    const Scoped dcpl(H5Pcreate(H5P_DATASET_CREATE), "create dataset properties");
    // Without a chunk size the data lies in one block. Growing dimensions and compression both
    // require chunks.
    if (!layout.chunk.empty()) {
        check(H5Pset_chunk(dcpl, static_cast<int>(layout.chunk.size()), layout.chunk.data()), "set the chunk size");
    }
    // A negative level means no compression filter; level 0 still adds one.
    if (layout.deflate >= 0) {
        check(H5Pset_deflate(dcpl, static_cast<unsigned>(layout.deflate)), "set the compression");
    }
    const hid_t id = H5Dcreate2(loc, name, fileType, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    checkId(id, "create a dataset");
    keep(id);
    // Null creates the dataset without writing, as for one that starts with zero rows.
    if (data != nullptr) {
        check(H5Dwrite(id, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), "write a dataset");
    }
    return id;
}

void Writer::attr(hid_t loc, const char* name, hid_t fileType, hid_t memType, const std::vector<hsize_t>& dims,
                  const void* data)
{
    const Scoped space(makeSpace(dims), "create an attribute space");
    const Scoped a(H5Acreate2(loc, name, fileType, space, H5P_DEFAULT, H5P_DEFAULT), "create an attribute");
    check(H5Awrite(a, memType, data), "write an attribute");
}

void Writer::attrFixedString(hid_t loc, const char* name, const std::string& bytes, std::size_t size, ::H5T_cset_t cset,
                             ::H5T_str_t pad)
{
    const Scoped type(stringType(size, cset, pad), "make a string type");
    std::string buffer = bytes;
    // HDF5 reads exactly `size` bytes from the buffer, so a shorter text is filled with zero bytes
    // and a longer one is cut.
    buffer.resize(size, '\0');
    attr(loc, name, type, type, {}, buffer.data());
}

void Writer::attrText(hid_t loc, const char* name, const std::string& text)
{
    // The extra byte holds the terminator, so "abc" takes 4 bytes. It also gives an empty text a
    // size of 1, as HDF5 accepts no string type of size 0.
    attrFixedString(loc, name, text, text.size() + 1, ::H5T_CSET_ASCII, ::H5T_STR_NULLTERM);
}

void Writer::attrVarString(hid_t loc, const char* name, const std::string& bytes, ::H5T_cset_t cset)
{
    const Scoped type(stringType(H5T_VARIABLE, cset, ::H5T_STR_NULLTERM), "make a string type");
    const char* text = bytes.c_str();
    // A variable-length string is represented in memory by a pointer to its characters, so the
    // address of that pointer is passed. The text ends at its first zero byte.
    attr(loc, name, type, type, {}, &text);
}

void Writer::attrVarStrings(hid_t loc, const char* name, const std::vector<const char*>& texts, ::H5T_cset_t cset)
{
    const Scoped type(stringType(H5T_VARIABLE, cset, ::H5T_STR_NULLTERM), "make a string type");
    // One dimension even for a single text, unlike the scalar written by attrVarString.
    attr(loc, name, type, type, {texts.size()}, texts.data());
}

void Writer::makeScale(hid_t set, const char* name)
{
    check(H5DSset_scale(set, name), "make a dimension scale");
}

void Writer::attachScale(hid_t set, hid_t scale, unsigned axis)
{
    // Axes count from 0.
    check(H5DSattach_scale(set, scale, axis), "attach a dimension scale");
}

void Writer::startSwmr()
{
    check(H5Fstart_swmr_write(file_), "start single-writer mode");
}

// ---- in-place changes ----

void rewriteAttr(hid_t object, const char* name, hid_t memType, const void* data)
{
    // Overwrites the value but keeps the attribute's type and shape, so `data` must hold as many
    // elements as the attribute.
    const Scoped a(H5Aopen(object, name, H5P_DEFAULT), "open an attribute");
    check(H5Awrite(a, memType, data), "write an attribute");
}

void rewriteFixedString(hid_t object, const char* name, const std::string& text)
{
    const Scoped a(H5Aopen(object, name, H5P_DEFAULT), "open an attribute");
    const Scoped type(H5Aget_type(a), "read an attribute type");
    const std::size_t size = H5Tget_size(type);
    // The size was fixed at creation, so a text that is too long is refused rather than cut.
    // Variable-length strings are refused too, since their elements are pointers and not bytes.
    if (size < text.size() || H5Tis_variable_str(type) != 0) {
        throw WriteError(std::string("Failed to fit a text into the attribute ") + name);
    }
    std::string buffer = text;
    buffer.resize(size, '\0');
    check(H5Awrite(a, type, buffer.data()), "write an attribute");
}

// Grows the first axis and writes only the new rows. Adding 2 rows to a 3 x 4 dataset gives start
// {3, 0}, count {2, 4} and the new size {5, 4}; `data` must hold those 8 values.
void appendRows(hid_t set, hsize_t rows, const void* data, hid_t memType)
{
    std::vector<hsize_t> dims;
    {
        const Scoped space(H5Dget_space(set), "get a data space");
        const int rank = H5Sget_simple_extent_ndims(space);
        if (rank < 1) {
            throw WriteError("Failed to append to a dataset without an axis");
        }
        dims.resize(static_cast<std::size_t>(rank));
        check(H5Sget_simple_extent_dims(space, dims.data(), nullptr), "read a data space");
    }
    std::vector<hsize_t> start(dims.size(), 0);
    start[0] = dims[0];
    std::vector<hsize_t> count = dims;
    count[0] = rows;
    dims[0] += rows;
    check(H5Dset_extent(set, dims.data()), "extend a growing dataset");
    // The space has to be fetched again: the earlier one still describes the old size, and the new
    // rows would lie outside it.
    const Scoped fileSpace(H5Dget_space(set), "get a data space");
    check(H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr), "select rows");
    const Scoped memSpace(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr),
                          "create a memory space");
    check(H5Dwrite(set, memType, memSpace, fileSpace, H5P_DEFAULT, data), "append rows");
}

void flush(hid_t set)
{
    // Hands the buffered changes to the file, where a reader in another process can find them.
    check(H5Dflush(set), "flush a growing dataset");
}

// ---- SwmrWriter ----

SwmrWriter::SwmrWriter(const QString& path, hsize_t width, bool textCompleted)
    : file_(path, true), width_(width), textCompleted_(textCompleted)
{
    // A dataset with an unlimited axis must be chunked. It starts with no rows and can grow only
    // along the first axis.
    Writer::Layout layout;
    layout.chunk = {16, width_};
    layout.maxDims = {H5S_UNLIMITED, width_};
    dataset_ = file_.dataset(file_.file(), "data", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {0, width_}, nullptr, layout);

    // Attributes cannot be created once single-writer mode has started: they exist from the beginning.
    if (textCompleted_) {
        // "FALSE" fills the 5 bytes exactly, which leaves room for "TRUE" later.
        file_.attrFixedString(dataset_, "completed", "FALSE", 5);
    } else {
        const std::int32_t completed = 0;
        file_.attr(dataset_, "completed", H5T_STD_I32LE, H5T_NATIVE_INT, {}, &completed);
    }
    const std::int64_t cursor = 0;
    const std::int64_t shape[2] = {0, static_cast<std::int64_t>(width_)};
    file_.attr(dataset_, "__cursor", H5T_STD_I64LE, H5T_NATIVE_LLONG, {}, &cursor);
    file_.attr(dataset_, "__shape", H5T_STD_I64LE, H5T_NATIVE_LLONG, {2}, shape);
    file_.startSwmr();
}

SwmrWriter::~SwmrWriter()
{
    // The thread uses this object's members, so it must end before they are destroyed; destroying
    // a std::thread that is still joinable would also end the program.
    join();
}

void SwmrWriter::append(hsize_t rows)
{
    appendRows(rows);
    flush(dataset_);
}

void SwmrWriter::appendAndComplete(hsize_t rows)
{
    // One flush covers both the last rows and the completed mark, where append followed by
    // complete flushes twice.
    appendRows(rows);
    markComplete();
    flush(dataset_);
}

void SwmrWriter::appendRows(hsize_t rows)
{
    std::vector<double> values(rows * width_);
    for (hsize_t i = 0; i < values.size(); ++i) {
        // Continues the count over all rows, so a cell holds row * width + column: with width 3
        // and 2 rows already written, the next value is 6.
        values[i] = static_cast<double>(rows_ * width_ + i);
    }
    h5writer::appendRows(dataset_, rows, values.data());
    rows_ += rows;
    // The cursor and the shape follow once the rows are written, so they count rows that exist.
    const std::int64_t cursor = static_cast<std::int64_t>(rows_);
    const std::int64_t shape[2] = {static_cast<std::int64_t>(rows_), static_cast<std::int64_t>(width_)};
    rewriteAttr(dataset_, "__cursor", H5T_NATIVE_LLONG, &cursor);
    rewriteAttr(dataset_, "__shape", H5T_NATIVE_LLONG, shape);
}

void SwmrWriter::complete()
{
    markComplete();
    flush(dataset_);
}

// Does not flush; the callers do so afterwards.
void SwmrWriter::markComplete()
{
    if (textCompleted_) {
        rewriteFixedString(dataset_, "completed", "TRUE");
        return;
    }
    const std::int32_t completed = 1;
    rewriteAttr(dataset_, "completed", H5T_NATIVE_INT, &completed);
}

void SwmrWriter::startThread(int batches, hsize_t rowsPerBatch)
{
    thread_ = std::thread([this, batches, rowsPerBatch] {
        // An exception leaving a thread's function would end the program. Setting failed_ first
        // and then written_ to the full count releases anyone waiting for the batches, who can
        // then see the failure.
        try {
            writeBatches(batches, rowsPerBatch);
        } catch (const std::exception&) {
            failed_ = true;
            written_.store(batches);
        }
    });
}

void SwmrWriter::writeBatches(int batches, hsize_t rowsPerBatch)
{
    for (int b = 0; b < batches; ++b) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Batch b waits until allowed_ exceeds b, so the first needs a value of at least 1. After
        // 60 seconds it goes ahead without permission, so the thread cannot hang and join returns.
        while (allowed_.load() <= b && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        append(rowsPerBatch);
        // The mark is set and flushed before the last batch is counted, so whoever sees written_
        // reach `batches` finds the dataset complete.
        if (b == batches - 1) {
            complete();
        }
        written_.fetch_add(1);
    }
}

void SwmrWriter::join()
{
    // Does nothing if no thread was started or it was joined before, so an explicit call before
    // destruction is allowed.
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace sondrix::h5writer
