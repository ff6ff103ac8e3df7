/*
 * Builds file views from a local row or a server record and joins the two into one. Each builder
 * copies the descriptive fields and also keeps its source, so a merged view can still reach both
 * sides. Merging reuses one of the two views passed in instead of making a third.
 */
#include "browser/file_db.h"

#include <stdexcept>

#include "browser/remote_local_mapping.h"
#include "browser/view_fields.h"
#include "core/clock.h"

namespace sondrix::browser {

QString printEnum(FileDBType type)
{
    // Indexed by the enum's value, so the order must match FileDBType and a new type needs its
    // name here.
    static const char* const names[] = {"HDF5", "HDF5_NETCDF", "HDF5_CACHE", "NDARRAY", "JSON", "TEXT", "UNKNOWN"};
    return QStringLiteral("FileDBType.") + QString::fromLatin1(names[int(type)]);
}

rest::UtcDateTime fromLocalTime(localdb::DateTime t)
{
    return rest::UtcDateTime::fromMicrosSinceEpoch(core::toEpochMicros(t), false);
}

localdb::DateTime toLocalDbTime(const rest::UtcDateTime& t)
{
    return core::fromEpochMicros(t.microsSinceEpoch());
}

std::shared_ptr<FileDB> FileDB::fromLocalFile(const localdb::File& row, std::weak_ptr<DatasetDB> owner)
{
    auto f = std::make_shared<FileDB>();
    copyFileVersionFields(*f, row);
    f->localFile = row;
    f->dataset = std::move(owner);
    return f;
}

std::shared_ptr<FileDB> FileDB::fromRemoteFile(const rest::FileRead& record, std::weak_ptr<DatasetDB> owner)
{
    auto f = std::make_shared<FileDB>();
    copyFileVersionFields(*f, *record);
    f->remoteFile = record;
    f->dataset = std::move(owner);
    return f;
}

std::shared_ptr<FileDB> FileDB::mergeLocalRemoteFile(std::shared_ptr<FileDB> local, std::shared_ptr<FileDB> remote)
{
    if (!local && !remote) {
        throw std::invalid_argument("At least one of localFile or remoteFile must be provided.");
    }
    if (!local) {
        return remote;
    }
    if (!remote) {
        return local;
    }
    // On equal times the local view wins. The winner is changed in place and keeps its own fields
    // and dataset pointer; only the other side's source is added.
    if (remote->modified > local->modified) {
        remote->localFile = local->localFile;
        return remote;
    }
    local->remoteFile = remote->remoteFile;
    return local;
}

QString FileDB::toString() const
{
    // The first call fills %1 to %9; the second fills the markers left, %10 and %11.
    return QStringLiteral(
               "FileDB(name: %1, filename: %2, fileGenerator: %3, uuid: %4, versionId: %5, creator: %6, "
               "type: %7, collected: %8, created: %9, modified: %10, size: %11)")
        .arg(name, filename, fileGenerator.value_or(QStringLiteral("null")), uuid, QString::number(versionId), creator,
             printEnum(type), collected.toText(), created.toText())
        .arg(modified.toText(), QString::number(size));
}

}  // namespace sondrix::browser
