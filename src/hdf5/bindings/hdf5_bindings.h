#pragma once
// The one binding of the process to the HDF5 C library (linked directly), split into its interface groups.
// Every call is a checked operation: a negative result writes a SEVERE record on the "hdf5" logger and
// raises Hdf5Exception with a text beginning "Failed to". Files are only ever opened read-only in
// single-writer/multiple-reader mode; nothing here writes to a file.
// THREADING: not locked. Meant for one thread at a time (the plot engine's worker); the library itself
// is built thread-safe, so a test's writer thread may use the C API beside it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "hdf5/base_type.h"
#include "hdf5/filter_settings.h"
#include "hdf5/index_enums.h"

namespace sondrix::hdf5 {

// Every library identifier, status and count: a signed 64-bit value (hid_t of the linked library).
using hid = std::int64_t;
inline constexpr hid invalidId = -1;

// An object's identity: the file it lives in (the library's file number) and its address there.
struct ObjectKey {
    std::uint64_t fileNumber = 0;
    std::uint64_t address = 0;
    auto operator<=>(const ObjectKey&) const = default;
};

struct ObjectInfo {
    int type = -1;  // 0 group, 1 dataset, 2 named datatype
    ObjectKey key;
};

class H5Bindings {
public:
    void open();
    void freeMemory(void* buffer);
};

class H5ABindings {
public:
    hid open(hid objectId, const QString& name);
    hid close(hid id);
    long long getNumAttrs(hid id);
    QString getNameByIdx(hid id, long long index);
    hid getType(hid id);
    hid getSpace(hid id);
    hid read(hid id, hid memoryType, void* buffer);

private:
    const QByteArray dot_ = QByteArrayLiteral(".");
};

class H5DBindings {
public:
    hid open(hid locationId, const QString& path);
    hid close(hid id);
    hid getSpace(hid id);
    hid getType(hid id);
    hid getCreatePlist(hid id);
    long long getStorageSize(hid id);
    hid read(hid id, hid memoryType, hid memorySpace, hid fileSpace, void* buffer);
    hid refresh(hid id);
};

class H5FBindings {
public:
    // The path travels as UTF-8; the file is opened read-only for single-writer/multiple-reader access.
    hid open(const QString& path);
    void close(hid id);
};

class H5GBindings {
public:
    hid open(hid locationId, const QString& path);
    void close(hid id);
    long long getNumObjs(hid id);
};

class H5LBindings {
public:
    // The link name at `index` in increasing name order.
    QString getNameByIdx(hid locationId, long long index);
    // What the link at `index` points to, for messages: "soft link to '/x'", "external link to '/x' in
    // 'f.h5'" or "hard link". Never raises; a link it cannot describe gives "link".
    QString describeByIdx(hid locationId, long long index);

private:
    const QByteArray dot_ = QByteArrayLiteral(".");
};

class H5PBindings {
public:
    void close(hid id);
    H5D_layout_t getLayout(hid id);
    std::vector<std::int64_t> getChunkSize(hid id);
    int getNFilters(hid id);
    // The filter at index 0 of the pipeline, with `ratio` as its compression ratio.
    FilterSettings getFilter(hid id, double ratio);

    bool hasRos3() const { return hasRos3_; }
    bool hasRos3Token() const { return hasRos3Token_; }

private:
    friend class HDF5Bindings;
    void probeOptionalDrivers();
    bool hasRos3_ = false;
    bool hasRos3Token_ = false;
};

class H5SBindings {
public:
    void close(hid id);
    int getSimpleExtentNdims(hid id);
    std::vector<std::int64_t> getSimpleExtentDims(hid id, int rank);
    hid createSimple(const std::vector<std::int64_t>& dims);
    void selectHyperslab(hid id, const std::vector<std::int64_t>& start, const std::vector<std::int64_t>& stride,
                         const std::vector<std::int64_t>& count);
};

// The seventeen native datatypes, in the order they are read from the library.
enum class NativeType {
    SCHAR,
    SHORT,
    INT,
    LONG,
    LLONG,
    UCHAR,
    USHORT,
    UINT,
    ULONG,
    ULLONG,
    FLOAT,
    DOUBLE,
    LDOUBLE,
    B8,
    B16,
    B32,
    B64
};

class H5TBindings {
public:
    void close(hid id);
    H5T_class_t getClass(hid id);
    hid getSuper(hid id);
    long long getSize(hid id);
    int isVariableStr(hid id);
    // Whether an integer type is unsigned.
    bool isUnsigned(hid id);
    H5T_cset_t getCSet(hid id);
    hid getNativeType(hid id);
    // True only when the library answers exactly 1.
    bool equalType(hid a, hid b);
    int getNMembers(hid id);
    QString getMemberName(hid id, int index);
    hid getMemberType(hid id, int index);
    long long getMemberOffset(hid id, int index);
    void getMemberValue(hid id, int index, void* buffer);
    // True when data of this type can hold parts the library allocates on reading: a variable-length
    // sequence or string anywhere in it (a fixed-length string also answers true; releasing costs a walk).
    bool mayHoldVariableLength(hid id);
    // Releases what the library allocated for variable-length data in `buffer`.
    void reclaim(hid typeId, hid spaceId, void* buffer);
    BaseType getBaseTypeFromNativeType(hid nativeTypeId, long long size);

    hid nativeTypeId(NativeType type) const { return nativeIds_[static_cast<std::size_t>(type)]; }

private:
    friend class HDF5Bindings;
    void readNativeIds();
    std::array<hid, 17> nativeIds_{};
};

class H5OBindings {
public:
    // The object type (the `type` member of the library's object-info record) of the child at `index`.
    int getInfoByIdx(hid locationId, long long index);
    // The same record for a child whose link may not resolve (a dangling soft link, an external file that
    // is absent, an object that cannot be read): none then, with nothing logged; the caller reports it.
    std::optional<ObjectInfo> findInfoByIdx(hid locationId, long long index);
    // The identity of an open object; the same object reached through two links has one identity.
    ObjectKey getKey(hid id);
    // Closes an object id of any kind; used where a dereferenced object is neither group nor dataset.
    void closeObject(hid id);

private:
    const QByteArray dot_ = QByteArrayLiteral(".");
};

class H5RBindings {
public:
    // `reference` points at one object reference.
    hid deReference(hid fileId, const void* reference);
    QString getName(hid objectId, const void* reference);
    H5O_type_t getObjType(hid objectId, const void* reference);
};

class HDF5Bindings {
public:
    // The binding, built on first use (the library is started there). A failed build stores nothing and
    // the next call tries again.
    static HDF5Bindings& instance();

    H5Bindings H5;
    H5ABindings H5A;
    H5DBindings H5D;
    H5FBindings H5F;
    H5GBindings H5G;
    H5LBindings H5L;
    H5PBindings H5P;
    H5SBindings H5S;
    H5TBindings H5T;
    H5OBindings H5O;
    H5RBindings H5R;

    HDF5Bindings(const HDF5Bindings&) = delete;
    HDF5Bindings& operator=(const HDF5Bindings&) = delete;

private:
    HDF5Bindings();
};

inline HDF5Bindings& bindings()
{
    return HDF5Bindings::instance();
}

}  // namespace sondrix::hdf5
