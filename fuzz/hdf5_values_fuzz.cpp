// HDF5 attribute and type decoding and value reading on files an instrument could have written: the input is
// a recipe (a datatype tree, a dataspace, the raw element bytes and an index) that this target writes as a
// small HDF5 file through the C API; the file is then read back through the layer. Every failure must be
// one of our own errors with a message; anything else (a signal, a sanitizer report, another exception) is a
// fault.
#include <hdf5.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QString>

#include "arrays/base/errors.h"
#include "hdf5/h5_file.h"
#include "hdf5/hdf5_errors.h"

using namespace sondrix;

namespace {

// Reads the fuzz input as a stream of choices. The order of the reads is the input format: the
// file's format bounds, the type, the dataspace, the element values, the index, then the links. A
// read added in the middle shifts the meaning of all bytes after it and so of a saved corpus.
class Recipe {
public:
    // Keeps a pointer to the input, not a copy; the bytes must outlive the recipe.
    Recipe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Past the end it gives 0 without moving on, so a short or empty input is still a complete
    // recipe.
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A choice from 0 to n - 1: byte 23 with n = 10 gives 3. n must be above 0, and above 256 some
    // choices could not be reached. An exhausted input picks choice 0.
    int pick(int n) { return byte() % n; }
    void bytes(std::uint8_t* out, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = byte();
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Ids made while writing, closed newest first.
class Ids {
public:
    // H5Idec_ref releases any kind of id, so types, spaces, datasets and files share one list. The
    // file's own id goes after those of the objects in it, and the path can then be opened again.
    ~Ids()
    {
        for (auto it = ids_.rbegin(); it != ids_.rend(); ++it) {
            if (H5Iis_valid(*it) > 0) {
                H5Idec_ref(*it);
            }
        }
    }
    // A failed id is returned but not stored, so the caller can still test it for being negative.
    hid_t keep(hid_t id)
    {
        if (id >= 0) {
            ids_.push_back(id);
        }
        return id;
    }

private:
    std::vector<hid_t> ids_;
};

// The H5T names are macros that start the library and read its variables, so the table is filled
// at the first call. Its ten entries match the pick(10) in makeType.
const hid_t* integerTypes()
{
    static const hid_t t[] = {H5T_STD_I8LE,  H5T_STD_U8LE,  H5T_STD_I16LE, H5T_STD_U16BE, H5T_STD_I32LE,
                              H5T_STD_U32LE, H5T_STD_I32BE, H5T_STD_I64LE, H5T_STD_U64LE, H5T_STD_I64BE};
    return t;
}

// Builds a random type tree from the recipe. From depth 2 on only the first three kinds, which
// hold no other type, can be picked, so the recursion ends: an array of sequences of integers is
// as deep as it gets. The ids made on the way go to `ids`, and a negative result means failure.
hid_t makeType(Recipe& r, Ids& ids, int depth)
{
    const int kind = depth >= 2 ? r.pick(3) : r.pick(10);
    switch (kind) {
        case 0:
            // A copy, since the predefined types belong to the library and are not ours to close.
            return ids.keep(H5Tcopy(integerTypes()[r.pick(10)]));
        case 1: {
            static const hid_t floats[] = {H5T_IEEE_F32LE, H5T_IEEE_F32BE, H5T_IEEE_F64LE, H5T_IEEE_F64BE};
            return ids.keep(H5Tcopy(floats[r.pick(4)]));
        }
        case 2: {
            hid_t t = ids.keep(H5Tcopy(H5T_C_S1));
            // H5T_C_S1 is a string of one byte; this makes it 1 to 12 bytes long, fixed.
            H5Tset_size(t, 1 + r.pick(12));
            static const H5T_str_t pads[] = {H5T_STR_NULLTERM, H5T_STR_NULLPAD, H5T_STR_SPACEPAD};
            H5Tset_strpad(t, pads[r.pick(3)]);
            H5Tset_cset(t, r.pick(2) ? H5T_CSET_UTF8 : H5T_CSET_ASCII);
            return t;
        }
        case 3: {
            hid_t t = ids.keep(H5Tcopy(H5T_C_S1));
            // With this size an element in memory is a char pointer, which fill() has to supply.
            H5Tset_size(t, H5T_VARIABLE);
            H5Tset_cset(t, r.pick(2) ? H5T_CSET_UTF8 : H5T_CSET_ASCII);
            return t;
        }
        case 4: {
            static const hid_t bits[] = {H5T_STD_B8LE, H5T_STD_B16LE, H5T_STD_B32BE, H5T_STD_B64LE};
            return ids.keep(H5Tcopy(bits[r.pick(4)]));
        }
        case 5: {
            static const hid_t bases[] = {H5T_NATIVE_SCHAR, H5T_NATIVE_SHORT, H5T_NATIVE_INT, H5T_NATIVE_UINT};
            hid_t t = ids.keep(H5Tenum_create(bases[r.pick(4)]));
            const int members = 1 + r.pick(4);
            for (int m = 0; m < members; ++m) {
                // Values run from -2 to 5. HDF5 reads as many bytes as the base type has; on a
                // little-endian machine the low bytes of the int hold the same value in a narrower
                // type.
                int value = r.pick(8) - 2;
                const std::string name = "m" + std::to_string(m);
                H5Tenum_insert(t, name.c_str(), &value);  // a duplicate value is refused: fewer members
            }
            return t;
        }
        case 6: {
            const hid_t base = makeType(r, ids, depth + 1);
            const int rank = 1 + r.pick(2);
            // Both extents are read even for rank 1, so the rank does not change how many bytes
            // this step uses.
            hsize_t dims[2] = {hsize_t(1 + r.pick(3)), hsize_t(1 + r.pick(3))};
            return ids.keep(H5Tarray_create2(base, unsigned(rank), dims));
        }
        case 7:
            return ids.keep(H5Tvlen_create(makeType(r, ids, depth + 1)));
        case 8: {
            const int members = 1 + r.pick(3);
            std::vector<hid_t> types;
            std::size_t size = 0;
            // The total size must be known before the compound is created, hence two passes over
            // the members.
            for (int m = 0; m < members; ++m) {
                types.push_back(makeType(r, ids, depth + 1));
                size += H5Tget_size(types.back());
            }
            hid_t t = ids.keep(H5Tcreate(H5T_COMPOUND, size));
            static const char* const names[] = {"r", "i", "value"};
            std::size_t offset = 0;
            // Members are packed without padding: an 8-bit integer and a 64-bit float sit at
            // offsets 0 and 1 in 9 bytes. Later code therefore cannot count on alignment. Two
            // floats named r and i have the form in which complex numbers are commonly stored.
            for (int m = 0; m < members; ++m) {
                H5Tinsert(t, names[m], offset, types[std::size_t(m)]);
                offset += H5Tget_size(types[std::size_t(m)]);
            }
            return t;
        }
        default:
            return ids.keep(H5Tcopy(H5T_STD_REF_OBJ));
    }
}

// Fills one element of `type` at `out`; pointers (variable strings, sequences) point into `heap`.
void fill(Recipe& r, hid_t file, hid_t type, std::uint8_t* out, std::deque<std::vector<std::uint8_t>>& heap)
{
    const std::size_t size = H5Tget_size(type);
    switch (H5Tget_class(type)) {
        case H5T_STRING:
            if (H5Tis_variable_str(type) > 0) {
                // Up to 8 bytes of text plus one that stays 0 and ends the string, whatever the
                // recipe put before it.
                auto& text = heap.emplace_back(std::size_t(r.pick(9)) + 1, std::uint8_t(0));
                r.bytes(text.data(), text.size() - 1);
                char* p = reinterpret_cast<char*>(text.data());
                // Copied bytewise, as a member of a packed compound may lie at an unaligned
                // address.
                std::memcpy(out, &p, sizeof p);
            } else {
                r.bytes(out, size);
            }
            return;
        case H5T_VLEN: {
            const hid_t base = H5Tget_super(type);
            const std::size_t baseSize = H5Tget_size(base);
            hvl_t seq;
            seq.len = std::size_t(r.pick(4));
            // A deque keeps references to its elements valid when more are added at the end; the
            // nested fill() calls do add to it while `items` is in use. The extra byte gives an
            // empty sequence a buffer too.
            auto& items = heap.emplace_back(seq.len * baseSize + 1, std::uint8_t(0));
            for (std::size_t i = 0; i < seq.len; ++i) {
                fill(r, file, base, items.data() + i * baseSize, heap);
            }
            seq.p = seq.len ? items.data() : nullptr;
            std::memcpy(out, &seq, sizeof seq);
            H5Tclose(base);
            return;
        }
        case H5T_ARRAY: {
            // H5Tget_super returns a new id, which is closed here at the end of the case.
            const hid_t base = H5Tget_super(type);
            const std::size_t baseSize = H5Tget_size(base);
            // The quotient counts the elements over all axes: a 2 x 3 array of 4-byte values has
            // 24 / 4 = 6.
            for (std::size_t i = 0; i < size / baseSize; ++i) {
                fill(r, file, base, out + i * baseSize, heap);
            }
            H5Tclose(base);
            return;
        }
        case H5T_COMPOUND:
            for (int m = 0; m < H5Tget_nmembers(type); ++m) {
                const hid_t member = H5Tget_member_type(type, unsigned(m));
                // The offset is taken from the type itself, so this stays right if makeType lays
                // members out differently.
                fill(r, file, member, out + H5Tget_member_offset(type, unsigned(m)), heap);
                H5Tclose(member);
            }
            return;
        case H5T_REFERENCE: {
            // Zeroed first, so a failed H5Rcreate leaves a null reference and not stray bytes.
            // "/d" can be referred to because writeFile creates the dataset before it fills any
            // element.
            hobj_ref_t ref{};
            H5Rcreate(&ref, file, r.pick(2) ? "/" : "/d", H5R_OBJECT, -1);
            std::memcpy(out, &ref, sizeof ref);
            return;
        }
        default:
            // Numbers, bit fields and enums take raw bytes, so a float may be a NaN and an enum
            // may hold a value that none of its members has.
            r.bytes(out, size);
    }
}

// Writes one dataset "d" and an attribute "a" on the root with the same type, space and values.
// False means the recipe gave no usable file, and the target then skips the input. `ids` closes
// everything on each way out.
bool writeFile(const QString& path, Recipe& r)
{
    Ids ids;
    const bool latest = r.pick(2);
    const hid_t fapl = ids.keep(H5Pcreate(H5P_FILE_ACCESS));
    if (latest) {
        // Makes the library write its newest file structures in place of the widely readable ones,
        // so both sets of reading code are reached.
        H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    }
    const hid_t file = ids.keep(H5Fcreate(path.toUtf8().constData(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl));
    if (file < 0) {
        return false;
    }
    const hid_t type = makeType(r, ids, 0);
    if (type < 0) {
        return false;
    }
    hid_t space = -1;
    // 0 is a scalar, 1 to 3 the number of axes, and 4 a null space, which has no elements at all.
    const int rank = r.pick(5);
    if (rank == 4) {
        space = ids.keep(H5Screate(H5S_NULL));
    } else {
        hsize_t dims[3];
        for (int a = 0; a < rank; ++a) {
            dims[a] = hsize_t(r.pick(5));  // 0 gives an empty extent
        }
        space = ids.keep(rank == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(rank, dims, nullptr));
    }
    const hid_t dataset = ids.keep(H5Dcreate2(file, "d", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    const hid_t rootAttr = ids.keep(H5Acreate2(file, "a", type, space, H5P_DEFAULT, H5P_DEFAULT));
    if (dataset < 0 || rootAttr < 0) {
        return false;
    }
    // A scalar counts as 1; a null space or an axis of length 0 gives 0.
    const hssize_t n = H5Sget_select_npoints(space);
    const std::size_t size = H5Tget_size(type);
    std::deque<std::vector<std::uint8_t>> heap;
    // Never empty because of the extra byte, so data() can be used even with no elements.
    std::vector<std::uint8_t> buffer(std::size_t(n > 0 ? n : 0) * size + 1);
    for (hssize_t i = 0; i < n; ++i) {
        fill(r, file, type, buffer.data() + std::size_t(i) * size, heap);
    }
    if (n > 0) {
        H5Awrite(rootAttr, type, buffer.data());
        H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data());
        // The dataset's own attribute "b" exists only if there are values to write.
        const hid_t datasetAttr = ids.keep(H5Acreate2(dataset, "b", type, space, H5P_DEFAULT, H5P_DEFAULT));
        H5Awrite(datasetAttr, type, buffer.data());
    }
    return true;
}

// Up to three items, each a position or a slice. The numbers run from -5 to 5 and the axes are at
// most 4 long, so indexes outside the array on both sides are tried. With no items the index is an
// empty list.
arrays::Index makeIndex(Recipe& r)
{
    const auto small = [&r] { return std::int64_t(r.pick(11)) - 5; };
    arrays::IndexList items;
    const int count = r.pick(4);
    for (int i = 0; i < count; ++i) {
        if (r.pick(2)) {
            items.emplace_back(small());
        } else {
            // Start and stop are read in statements of their own, because C++ leaves the order of
            // evaluating arguments open and the bytes must be used in a fixed order.
            const std::int64_t start = small();
            // One choice in three leaves the stop out. The last argument below can be zero or
            // negative as well.
            const std::optional<std::int64_t> stop = r.pick(3) ? std::optional<std::int64_t>(small()) : std::nullopt;
            items.emplace_back(arrays::Slice(start, stop, small()));
        }
    }
    return items;
}

// Links, names and filters as real files carry them, added after the value recipe (so that older inputs keep
// their meaning): a child of arbitrary name bytes, a soft link that dangles or points back up, an external link
// to an absent file, and a chunked dataset with a filter of the library's own set or an unregistered one.
void addLinks(const QString& path, Recipe& r)
{
    // An input that ends before this point reads 0 here and leaves the file as writeFile made it.
    const int links = r.pick(4);
    if (links == 0) {
        return;
    }
    Ids ids;
    const hid_t file = ids.keep(H5Fopen(path.toUtf8().constData(), H5F_ACC_RDWR, H5P_DEFAULT));
    if (file < 0) {
        return;
    }
    for (int i = 0; i < links; ++i) {
        // Six bytes of name and a closing zero.
        char name[7] = {};
        for (int k = 0; k < 6; ++k) {
            const char c = static_cast<char>(r.byte());
            // A zero byte would end the name early, a slash would split it into a path and a dot
            // could stand for the group itself. If a name is already taken HDF5 refuses the new
            // link and the loop goes on.
            name[k] = (c == '\0' || c == '/' || c == '.') ? 'x' : c;
        }
        switch (r.pick(5)) {
            case 0:
                ids.keep(H5Gcreate2(file, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
                break;
            case 1:
                H5Lcreate_soft(r.pick(2) ? "/" : "/nowhere", file, name, H5P_DEFAULT, H5P_DEFAULT);
                break;
            case 2:
                // Creating the link does not look for the target, so its absence shows only when
                // the link is followed.
                H5Lcreate_external("absent.h5", "/d", file, name, H5P_DEFAULT, H5P_DEFAULT);
                break;
            case 3:
                // The root becomes its own child. walk() stays on one level, so it does not go
                // round this cycle.
                H5Lcreate_hard(file, "/", file, name, H5P_DEFAULT, H5P_DEFAULT);
                break;
            default: {
                const hid_t dcpl = ids.keep(H5Pcreate(H5P_DATASET_CREATE));
                const hsize_t dims[] = {8};
                const hsize_t chunk[] = {4};
                // Filters work on chunks, so the layout has to be chunked: 8 elements in two
                // chunks of 4.
                H5Pset_chunk(dcpl, 1, chunk);
                static const H5Z_filter_t filters[] = {H5Z_FILTER_DEFLATE, H5Z_FILTER_SHUFFLE, H5Z_FILTER_FLETCHER32,
                                                       32004, 40000};
                const unsigned values[] = {r.byte(), r.byte()};
                // The optional flag lets the dataset be created even if the filter is not
                // available. At most two of the values are passed, which is the length of the
                // array.
                H5Pset_filter(dcpl, filters[r.pick(5)], H5Z_FLAG_OPTIONAL, r.pick(3), values);
                const hid_t space = ids.keep(H5Screate_simple(1, dims, nullptr));
                ids.keep(H5Dcreate2(file, name, H5T_NATIVE_INT, space, H5P_DEFAULT, dcpl, H5P_DEFAULT));
            }
        }
    }
}

// Every child of the root as the walks meet it: opened, named and described.
void walk(hdf5::H5Group& root)
{
    (void)root.brokenLinks();
    // The try is inside the loop, so one child that cannot be opened does not hide the rest. If a
    // name listed as a group opens as something else, std::get throws an exception that is caught
    // nowhere here and ends the run as a fault.
    for (const QString& name : root.groups()) {
        try {
            (void)std::get<std::shared_ptr<hdf5::H5Group>>(root[name])->key();
        } catch (const hdf5::Hdf5Error&) {
        }
    }
    for (const QString& name : root.datasets()) {
        try {
            auto dataset = std::get<std::shared_ptr<hdf5::H5Dataset>>(root[name]);
            (void)dataset->getFilter().compressionInfo();
            (void)dataset->getChunkSize();
        } catch (const hdf5::Hdf5Error&) {
        }
    }
}

// Decodes the attributes one by one; a refused value does not stop the next.
void touch(const hdf5::AttributeMgr& attributes)
{
    for (const QString& name : attributes.names()) {
        try {
            (void)attributes[name];
        } catch (const hdf5::Hdf5Error&) {
        }
    }
}

}  // namespace

// Runs once before the first input. Failing HDF5 calls are normal here, and without this the
// library would print its error stack for each.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The process id keeps parallel fuzzing processes from writing to the same file; within one
    // process the file is overwritten by the next input.
    static const QString path = QDir::tempPath() + QStringLiteral("/sondrix-fuzz-hdf5-%1.h5").arg(qint64(::getpid()));
    Recipe recipe(data, size);
    if (!writeFile(path, recipe)) {
        return 0;
    }
    // Read before addLinks, in keeping with the order of the recipe.
    const arrays::Index index = makeIndex(recipe);
    addLinks(path, recipe);
    // Declared outside the try so that it can be closed when a later step throws; it stays null if
    // open() itself failed.
    std::shared_ptr<hdf5::H5File> file;
    try {
        file = hdf5::H5File::open(path);
        auto root = file->group();
        touch(root->attr());
        walk(*root);
        if (root->isDataset(QStringLiteral("d"))) {
            auto dataset = std::get<std::shared_ptr<hdf5::H5Dataset>>((*root)[QStringLiteral("d")]);
            touch(dataset->attr());
            (void)dataset->dataType();
            // An inner try, so that ArrayError is accepted from indexing alone; from any other
            // step it would count as a fault.
            try {
                (void)(*dataset)[index];
            } catch (const hdf5::Hdf5Error&) {
            } catch (const arrays::ArrayError&) {
                // An empty extent: the arrays layer holds no array with a zero-length axis.
            }
        }
    } catch (const hdf5::Hdf5Error&) {
    }
    if (file) {
        file->close();
    }
    return 0;
}
