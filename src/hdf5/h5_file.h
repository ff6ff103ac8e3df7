#pragma once
// The object model of an open HDF5 file: the file (H5File) owns every group (H5Group) and dataset
// (H5Dataset) opened through it and closes them, newest first, before it closes itself. A closed object
// answers -1 as its id, so a later call through it fails in the library with that operation's error.
// Files are opened read-only for single-writer/multiple-reader access, so a file that is still being
// written can be followed (H5Dataset::refresh).
// THREADING: a file and everything opened through it belong to one thread (the plot engine's worker).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>

#include "hdf5/attribute_mgr.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/filter_settings.h"
#include "hdf5/index_enums.h"

#include "arrays/base/ndarray.h"

namespace sondrix::hdf5 {

class H5File;
class H5Group;
class H5Dataset;

// Sees every element of a float64 read once, in order, run by run right after each run landed in the target
// (while it is still in the processor's cache), so that a caller can work out something over all values
// without a second pass over memory; the runs together are the whole result.
using ValuesSink = std::function<void(std::span<const double> run)>;

using H5Object = std::variant<std::shared_ptr<H5Group>, std::shared_ptr<H5Dataset>>;

// A child link that does not lead to a readable object (a dangling soft link, an external link whose file
// or object is absent, an object the library cannot describe); the group lists it apart.
struct BrokenLink {
    QString name;
    // What the link points to, e.g. "soft link to '/missing'".
    QString target;
};

class H5File : public std::enable_shared_from_this<H5File> {
    struct Key {};

public:
    // Hdf5Exception "Failed to open file" when the library will not open it (missing, not HDF5, truncated,
    // or held by a writer that allows no readers).
    static std::shared_ptr<H5File> open(const QString& path);

    H5File(Key, QString path) : path_(std::move(path)) {}
    ~H5File();
    H5File(const H5File&) = delete;
    H5File& operator=(const H5File&) = delete;

    const QString& path() const { return path_; }
    hid fileId() const { return closed_ ? invalidId : fileId_; }
    bool closed() const { return closed_; }
    // Every group and dataset opened through this file, oldest first, closed ones included.
    const std::vector<H5Object>& children() const { return children_; }

    // A new object with its own id on every call, even for a path already open.
    std::shared_ptr<H5Group> openGroup(const QString& path);
    std::shared_ptr<H5Dataset> openDataset(const QString& path);
    // A new root group object.
    std::shared_ptr<H5Group> group() { return openGroup(QStringLiteral("/")); }

    // Closes the children newest first, then the file; a second call does nothing. An error of a child's
    // close stops there and leaves the file open.
    void close();

private:
    QString path_;
    hid fileId_ = invalidId;
    bool closed_ = false;
    std::vector<H5Object> children_;
};

class H5Group {
    friend class H5File;
    struct Key {};

public:
    H5Group(Key, H5File& file, QString path);
    ~H5Group();
    H5Group(const H5Group&) = delete;
    H5Group& operator=(const H5Group&) = delete;

    std::shared_ptr<H5File> file() const { return file_.lock(); }
    // Ends with "/" for the root and for child groups opened through operator[].
    const QString& path() const { return path_; }
    hid groupId() const { return closed_ ? invalidId : groupId_; }
    bool closed() const { return closed_; }
    const AttributeMgr& attr() const { return attr_; }
    const QStringList& groups() const { return groups_; }
    const QStringList& datasets() const { return datasets_; }
    // Child links left out of groups and datasets because they lead nowhere readable; each was logged as a
    // WARNING when the group was opened.
    const std::vector<BrokenLink>& brokenLinks() const { return brokenLinks_; }
    // The group's identity in the library: two paths to one group (a soft or hard link back up the tree)
    // give one key, so a walk can visit each group once.
    ObjectKey key() const;

    // The child group (path + name + "/") or dataset (path + name); Hdf5TextError
    // "'<name>' is not part of this group" for any other name.
    H5Object operator[](const QString& name);
    bool isGroup(const QString& name) const { return groups_.contains(name); }
    bool isDataset(const QString& name) const { return datasets_.contains(name); }

    void close();

private:
    std::weak_ptr<H5File> file_;
    QString path_;
    hid groupId_ = invalidId;
    bool closed_ = false;
    AttributeMgr attr_;
    QStringList groups_;
    QStringList datasets_;
    std::vector<BrokenLink> brokenLinks_;
};

class H5Dataset {
    friend class H5File;
    struct Key {};

public:
    H5Dataset(Key, H5File& file, QString path);
    ~H5Dataset();
    H5Dataset(const H5Dataset&) = delete;
    H5Dataset& operator=(const H5Dataset&) = delete;

    std::shared_ptr<H5File> file() const { return file_.lock(); }
    const QString& path() const { return path_; }
    // The part of the path after its last "/".
    const QString& name() const { return name_; }
    hid datasetId() const { return closed_ ? invalidId : datasetId_; }
    bool closed() const { return closed_; }
    const AttributeMgr& attr() const { return attr_; }
    int ndim() const { return ndim_; }
    const std::vector<std::int64_t>& shape() const { return shape_; }

    void close();
    // Brings the extent up to date with what a writer has flushed (ndim and shape only); the dataset then
    // counts as being written.
    void refresh();
    // Reads of a dataset being written go through the library's own path only (its chunk index changes).
    void markBeingWritten() { beingWritten_ = true; }
    bool beingWritten() const { return beingWritten_; }
    long long storageSize() const;
    H5D_layout_t layout() const;
    // Empty unless the layout is chunked.
    std::vector<std::int64_t> getChunkSize() const;
    FilterSettings getFilter() const;
    // "Int32", "Float64", "Compound", ...
    QString dataType() const;
    QString toString() const { return QStringLiteral("Dataset :: ") + name_; }

    // The values selected by an index (an integer, a Slice or a list of them, one per leading axis; further
    // axes whole) in a new array; see readData.
    arrays::NdArray operator[](const arrays::Index& index) const;
    arrays::NdArray getSlices(const arrays::Index& index) const;
    arrays::NdArray getSlices(const arrays::Index& index, const ValuesSink& onValues) const;

private:
    std::weak_ptr<H5File> file_;
    QString path_;
    QString name_;
    hid datasetId_ = invalidId;
    bool closed_ = false;
    bool beingWritten_ = false;
    AttributeMgr attr_;
    int ndim_ = 0;
    std::vector<std::int64_t> shape_;
};

// Names of the children of one kind (0 groups, 1 datasets) in increasing name order; names ending with
// "_DOUBLE_COMPLEX_TYPE" and broken links are left out.
QStringList getGroupItems(hid locationId, int kind);

struct GroupListing {
    QStringList groups;
    QStringList datasets;
    std::vector<BrokenLink> broken;
};
// Groups, datasets and broken links of one location in one pass over its links, in increasing name order.
GroupListing listGroupItems(hid locationId);

}  // namespace sondrix::hdf5
