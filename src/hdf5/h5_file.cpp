/*
 * Opens HDF5 files, groups and datasets through the bindings and keeps the child names, attribute
 * names and extents read at opening. H5File makes the other objects and holds a shared pointer to
 * each, while they hold only a weak pointer back, so no ownership cycle arises. Later queries go
 * to the library through the stored id. listGroupItems sorts a group's links into the lists that
 * operator[] consults.
 */
#include "hdf5/h5_file.h"

#include "hdf5/bindings/checked.h"
#include "hdf5/hdf5_errors.h"
#include "hdf5/type_info.h"

namespace sondrix::hdf5 {

using detail::log;

namespace {

// For destructors. Only Hdf5Error is swallowed; anything else escaping here ends the program,
// because the function is noexcept.
template <typename Object>
void closeQuietly(Object& object) noexcept
{
    try {
        object.close();
    } catch (const Hdf5Error&) {
        // Logged by the close operation; a destructor must not throw.
    }
}

}  // namespace

// ---- H5File ----

std::shared_ptr<H5File> H5File::open(const QString& path)
{
    // The object exists before the library call: if that throws, fileId_ is still invalid and the
    // destructor closes nothing.
    auto file = std::make_shared<H5File>(Key{}, path);
    file->fileId_ = bindings().H5F.open(path);
    return file;
}

H5File::~H5File()
{
    if (!closed_ && fileId_ >= 0) {
        closeQuietly(*this);
    }
    // Children the close could not reach close themselves when the last holder lets them go.
}

std::shared_ptr<H5Group> H5File::openGroup(const QString& path)
{
    auto group = std::make_shared<H5Group>(H5Group::Key{}, *this, path);
    // Reached only when the constructor succeeded, so a failed open leaves no entry. The entry
    // keeps the group alive with the file.
    children_.emplace_back(group);
    return group;
}

std::shared_ptr<H5Dataset> H5File::openDataset(const QString& path)
{
    auto dataset = std::make_shared<H5Dataset>(H5Dataset::Key{}, *this, path);
    children_.emplace_back(dataset);
    return dataset;
}

void H5File::close()
{
    if (closed_) {
        return;
    }
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        std::visit([](const auto& child) { child->close(); }, *it);
    }
    // Set after the children, so when a child's close throws, close can be called again: that
    // child already counts as closed, and the retry goes on to the older ones. A failing close of
    // the file itself is not repeated.
    closed_ = true;
    bindings().H5F.close(fileId_);
}

// ---- H5Group ----

H5Group::H5Group(Key, H5File& file, QString path)
    : file_(file.weak_from_this()),
      path_(std::move(path)),
      attr_(file.weak_from_this(), [this] { return groupId(); }, {})
{
    log().info(QStringLiteral("Opening group %1 in file %2").arg(path_, file.path()));
    // Held until the group is complete: a failure while listing releases the id again.
    OwnedId guard(bindings().H5G.open(file.fileId(), path_), [](hid id) { bindings().H5G.close(id); });
    groupId_ = guard.get();
    // Replaces the empty manager of the initializer list. The callback gives the invalid id once
    // the group is closed; its captured pointer holds because groups cannot be copied or moved.
    attr_ = AttributeMgr(
        file_, [this] { return groupId(); }, getAttrNames(groupId_));
    GroupListing listing = listGroupItems(groupId_);
    groups_ = std::move(listing.groups);
    datasets_ = std::move(listing.datasets);
    brokenLinks_ = std::move(listing.broken);
    for (const BrokenLink& link : brokenLinks_) {
        log().warning(QStringLiteral("Left out %1%2 of file %3: the %4 leads to no readable object")
                          .arg(path_, link.name, file.path(), link.target));
    }
    // From here the destructor owns the id. It does not run when a constructor throws, so the
    // guard had to cover every earlier step.
    guard.release();
}

H5Group::~H5Group()
{
    if (!closed_ && groupId_ >= 0) {
        closeQuietly(*this);
    }
}

H5Object H5Group::operator[](const QString& name)
{
    const std::shared_ptr<H5File> file = file_.lock();
    if (file && isGroup(name)) {
        // The trailing slash lets names be appended directly: "a" under "/" gives "/a/", and
        // dataset "x" in it "/a/x".
        return file->openGroup(path_ + name + QLatin1Char('/'));
    }
    if (file && isDataset(name)) {
        return file->openDataset(path_ + name);
    }
    // A listed name fails as an open error once the file object is gone; an unlisted one gets the
    // text error below either way.
    if (!file && (isGroup(name) || isDataset(name))) {
        throw Hdf5Exception(isGroup(name) ? QStringLiteral("Failed to open group")
                                          : QStringLiteral("Failed to open dataset"));
    }
    throw Hdf5TextError(QStringLiteral("'%1' is not part of this group").arg(name));
}

ObjectKey H5Group::key() const
{
    return bindings().H5O.getKey(groupId());
}

void H5Group::close()
{
    if (closed_) {
        return;
    }
    // Set first, so the destructor does not repeat a close that threw.
    closed_ = true;
    bindings().H5G.close(groupId_);
}

// ---- H5Dataset ----

H5Dataset::H5Dataset(Key, H5File& file, QString path)
    : file_(file.weak_from_this()),
      path_(std::move(path)),
      name_(path_.split(QLatin1Char('/')).last()),
      attr_(file.weak_from_this(), [this] { return datasetId(); }, {})
{
    log().info(QStringLiteral("Opening dataset %1 in file %2").arg(path_, file.path()));
    OwnedId guard(bindings().H5D.open(file.fileId(), path_), [](hid id) { bindings().H5D.close(id); });
    datasetId_ = guard.get();
    attr_ = AttributeMgr(
        file_, [this] { return datasetId(); }, getAttrNames(datasetId_));
    SpaceInfo space = getSpaceInfo(bindings().H5D.getSpace(datasetId_));
    ndim_ = space.rank();
    shape_ = space.dims();
    space.dispose();
    guard.release();
}

H5Dataset::~H5Dataset()
{
    if (!closed_ && datasetId_ >= 0) {
        closeQuietly(*this);
    }
}

void H5Dataset::close()
{
    if (closed_) {
        return;
    }
    closed_ = true;
    bindings().H5D.close(datasetId_);
}

void H5Dataset::refresh()
{
    // Set before the library call, so the mark stays even if the refresh throws; the extent then
    // keeps its former values.
    beingWritten_ = true;
    bindings().H5D.refresh(datasetId());
    SpaceInfo space = getSpaceInfo(bindings().H5D.getSpace(datasetId()));
    ndim_ = space.rank();
    shape_ = space.dims();
    space.dispose();
}

long long H5Dataset::storageSize() const
{
    return bindings().H5D.getStorageSize(datasetId());
}

H5D_layout_t H5Dataset::layout() const
{
    OwnedId plist = OwnedId::propertyList(bindings().H5D.getCreatePlist(datasetId()));
    const H5D_layout_t result = bindings().H5P.getLayout(plist.get());
    // Closed explicitly so that an error reaches the caller; the destructor of OwnedId would
    // swallow it.
    plist.close();
    return result;
}

std::vector<std::int64_t> H5Dataset::getChunkSize() const
{
    if (layout() != H5D_layout_t::CHUNKED) {
        return {};
    }
    OwnedId plist = OwnedId::propertyList(bindings().H5D.getCreatePlist(datasetId()));
    std::vector<std::int64_t> chunk = bindings().H5P.getChunkSize(plist.get());
    plist.close();
    return chunk;
}

FilterSettings H5Dataset::getFilter() const
{
    OwnedId plist = OwnedId::propertyList(bindings().H5D.getCreatePlist(datasetId()));
    // Without filters the defaults stand: filter NONE and ratio 0.0.
    if (bindings().H5P.getNFilters(plist.get()) == 0) {
        plist.close();
        return FilterSettings{};
    }
    TypeInfo type = getTypeInfo(bindings().H5D.getType(datasetId()));
    const long long elementSize = type.nativeSize();
    type.dispose();
    double elements = 1.0;
    for (const std::int64_t d : shape_) {
        elements *= static_cast<double>(d);
    }
    // Stored bytes over unpacked bytes, so smaller means better compression: 200000 bytes stored
    // for 1000 x 100 elements of 8 bytes give 200000 / 100000 / 8 = 0.25.
    const double ratio = static_cast<double>(storageSize()) / elements / static_cast<double>(elementSize);
    FilterSettings settings = bindings().H5P.getFilter(plist.get(), ratio);
    plist.close();
    return settings;
}

QString H5Dataset::dataType() const
{
    TypeInfo type = getTypeInfo(bindings().H5D.getType(datasetId()));
    QString text = type.toString();
    type.dispose();
    return text;
}

// ---- listing ----

QStringList getGroupItems(hid locationId, int kind)
{
    GroupListing listing = listGroupItems(locationId);
    return kind == 0 ? listing.groups : kind == 1 ? listing.datasets : QStringList();
}

GroupListing listGroupItems(hid locationId)
{
    const long long n = bindings().H5G.getNumObjs(locationId);
    GroupListing listing;
    for (long long i = 0; i < n; ++i) {
        const std::optional<ObjectInfo> info = bindings().H5O.findInfoByIdx(locationId, i);
        // Type 0 is a group, 1 a dataset. An empty info must pass this test, to be listed as
        // broken below.
        if (info && info->type != 0 && info->type != 1) {
            continue;  // named datatypes
        }
        QString name = bindings().H5L.getNameByIdx(locationId, i);
        if (name.endsWith(QLatin1String("_DOUBLE_COMPLEX_TYPE"))) {
            continue;
        }
        if (!info) {
            listing.broken.push_back(BrokenLink{std::move(name), bindings().H5L.describeByIdx(locationId, i)});
        } else if (info->type == 0) {
            listing.groups.append(std::move(name));
        } else {
            listing.datasets.append(std::move(name));
        }
    }
    return listing;
}

}  // namespace sondrix::hdf5
