/*
 * Translates datasets, scopes, files and file types between server records, database insert
 * companions and the FileDB view, and derives where a file version lies on disk. A server dataset
 * becomes one bundle, each of its files passing through remote2LocalFile() and makeFilePath(). A
 * file from disk goes the other way: ioFile2FileDB() makes a view with a new identity, and
 * fileDB2fileCompanion() makes that a row not yet synchronized. Remote file types reach the local
 * type by way of FileDBType. Nothing here writes files or database rows.
 */
#include "browser/remote_local_mapping.h"

#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include "browser/dataset_db.h"
#include "browser/dataset_repository.h"
#include "browser/view_fields.h"
#include "core/clock.h"
#include "core/folders.h"
#include "localdb/console.h"

namespace sondrix::browser {

namespace {

localdb::DateTime nowLocal()
{
    return core::Clock::system().now();
}

// Returns the canonical lower-case form, so two spellings of one uuid lead to the same folder. A
// failed parse yields the null uuid, which is refused too. The length test turns away the
// 38-character form in braces, which QUuid would accept.
QString requireUuid(const QString& text, const char* what)
{
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() || text.size() != 36) {
        throw UnsafeLocalPath(QStringLiteral("Not a %1 uuid: %2").arg(QLatin1String(what), text));
    }
    return uuid.toString(QUuid::WithoutBraces);
}

}  // namespace

// One file with a malformed uuid makes makeFilePath() throw, and then no bundle is returned at
// all, not even a partial one.
localdb::DatasetScopeFileAttrCompanion DatasetUtils::remote2LocalDataset(const rest::DatasetRead& record)
{
    localdb::printLine(QStringLiteral("collected ") + record->collected.toText());
    localdb::DatasetScopeFileAttrCompanion bundle;
    localdb::DatasetsCompanion& d = bundle.dataset;
    copyDatasetFields(d, *record);
    d.synchronized = true;

    const rest::ScopeRead& scope = record->scope;
    localdb::ScopesCompanion& s = bundle.scope;
    s.uuid = scope->uuid;
    s.created = toLocalDbTime(scope->created);
    s.modified = toLocalDbTime(record->modified);
    s.name = scope->name;
    s.description = scope->description;
    s.archived = scope->archived;

    for (const rest::FileRead& f : record->files) {
        bundle.files.push_back(remote2LocalFile(f, scope->uuid, record->uuid));
    }
    if (record->attributes) {
        for (const auto& [key, value] : *record->attributes) {
            localdb::DatasetAttrsCompanion a;
            a.key = key;
            a.value = value;
            bundle.datasetAttrs.push_back(std::move(a));
        }
    }
    return bundle;
}

localdb::FilesCompanion DatasetUtils::remote2LocalFile(const rest::FileRead& record, const QString& scopeUuid,
                                                       const QString& datasetUuid)
{
    localdb::FilesCompanion c;
    copyFileVersionFields(c, *record);
    c.etag = record->etag;
    // The row only describes the file: no content is fetched here, and localPath is the place
    // worked out for it.
    c.status = localdb::FileStatus::unavailable;
    c.localPath =
        std::optional<QString>(makeFilePath(scopeUuid, datasetUuid, record->uuid, record->versionId, record->filename));
    c.S3Link = record->s3Link;
    std::optional<localdb::DateTime> validity;
    if (record->s3Validity) {
        // Seconds since the epoch are cut to whole milliseconds and then scaled to microseconds:
        // 1700000000.1239 becomes 1700000000123 and then 1700000000123000. NaN and infinity leave
        // the validity empty, since casting them to an integer is undefined.
        const double millis = std::trunc(record->s3Validity->toDouble() * 1000.0);
        if (std::isfinite(millis)) {
            validity = core::fromEpochMicros(qint64(millis) * 1000);
        }
    }
    c.S3Validity = validity;
    c.lastAccessed = std::optional<localdb::DateTime>(nowLocal());
    c.synchronized = true;
    return c;
}

QString DatasetUtils::safeFileName(const QString& name)
{
    QString last = name;
    // Both separators count on every platform; lastIndexOf() gives -1 for a missing one, so the
    // larger result is the last separator of either kind. "a/b\c:d.h5" is cut to "c:d.h5" and ends
    // as "c_d.h5".
    const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) {
        last = last.mid(cut + 1);
    }
    QString out;
    out.reserve(last.size());
    for (const QChar ch : last) {
        out += (ch.unicode() < 0x20 || ch.unicode() == 0x7f || ch == QLatin1Char(':')) ? QLatin1Char('_') : ch;
    }
    // Checked after the cut, because "dir/" leaves an empty name and "x/.." leaves "..", which
    // would climb out of the version folder.
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) {
        out = QStringLiteral("file");
    }
    return out;
}

bool DatasetUtils::isUnderDataDir(const QString& path)
{
    return isUnderFolder(path, core::getDataDir());
}

bool DatasetUtils::isUnderFolder(const QString& path, const QString& folder)
{
    // QDir takes an empty path as the current folder, so without this test an empty string would
    // be judged by wherever the process runs.
    if (path.isEmpty() || folder.isEmpty()) {
        return false;
    }
    const auto resolved = [](const QString& p) {
        // Resolve links of the part that exists; the rest is taken as written.
        QString existing = QDir::cleanPath(QDir(p).absolutePath());
        QString rest;
        // canonicalFilePath() returns nothing for a missing path, so the walk climbs to the
        // nearest existing ancestor and collects the rest. With only /data present, /data/x/y.h5
        // splits into /data and /x/y.h5.
        while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
            const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
            if (cut <= 0) {
                break;
            }
            rest = existing.mid(cut) + rest;
            existing = existing.left(cut);
        }
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
    };
    const QString root = resolved(folder);
    const QString target = resolved(path);
    // The added slash keeps /data2/f from passing as a path inside /data. Both sides were resolved
    // the same way, so a folder that is itself a link still matches.
    return target.startsWith(root + QLatin1Char('/')) && target.size() > root.size() + 1;
}

void DatasetUtils::requireUnderDataDir(const QString& path)
{
    if (!isUnderDataDir(path)) {
        throw UnsafeLocalPath(QStringLiteral("Refusing to write outside the data folder: ") + path);
    }
}

QString DatasetUtils::makeFilePath(const QString& scopeUuid, const QString& datasetUuid, const QString& fileUuid,
                                   qint64 versionId, const QString& fileName)
{
    const QString path = core::getDataDir() + QLatin1Char('/') + requireUuid(scopeUuid, "scope") + QLatin1Char('/') +
                         requireUuid(datasetUuid, "dataset") + QLatin1Char('/') + requireUuid(fileUuid, "file") +
                         QLatin1Char('/') + QString::number(versionId) + QLatin1Char('/') + safeFileName(fileName);
    // The parts cannot climb by themselves, but a symbolic link already inside the data folder
    // could still lead out of it; this check resolves such links.
    requireUnderDataDir(path);
    return path;
}

localdb::FilesCompanion DatasetUtils::fileDB2fileCompanion(const FileDB& file)
{
    // The view holds its dataset weakly, so lock() fails once the dataset is gone. The local
    // bundle is needed for the row ids below.
    const std::shared_ptr<DatasetDB> ds = file.dataset.lock();
    if (!ds || !ds->localDataset) {
        throw std::invalid_argument("The dataset of the file has no local copy");
    }
    localdb::FilesCompanion c;
    copyFileVersionFields(c, file);
    c.scopeId = ds->localDataset->scope.id;
    c.datasetId = ds->localDataset->dataset.id;
    // The row claims that the content is present, but nothing is copied here; placing it at
    // localPath is the caller's part.
    c.status = localdb::FileStatus::complete;
    c.localPath =
        std::optional<QString>(makeFilePath(ds->scopeUuid, ds->uuid, file.uuid, file.versionId, file.filename));
    c.lastAccessed = std::optional<localdb::DateTime>(nowLocal());
    c.synchronized = false;
    return c;
}

std::shared_ptr<FileDB> DatasetUtils::ioFile2FileDB(const QFileInfo& file, const std::shared_ptr<DatasetDB>& owner)
{
    QFileInfo info(file);
    // QFileInfo caches what it read, so the copy is refreshed to test and measure the file as it
    // is now.
    info.refresh();
    if (!info.exists() || !info.isFile()) {
        throw std::runtime_error((QStringLiteral("Cannot read file: ") + info.filePath()).toStdString());
    }
    auto f = std::make_shared<FileDB>();
    f->name = info.fileName();
    f->filename = info.fileName();
    f->fileGenerator = QStringLiteral("sondrix");
    // A new random uuid on each call: taking in the same file twice gives two unrelated views.
    f->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    f->versionId = QDateTime::currentMSecsSinceEpoch();
    const auto repository = owner ? DatasetRepository::of(*owner) : DatasetRepository::processDefault();
    f->creator = repository->server().signedInSubject().value_or(QStringLiteral("unknown"));
    f->type = TypeDBConverter::parseFileTypeRemote(infearTypeFromExtension(info.filePath()));
    f->collected = rest::UtcDateTime::fromQDateTime(info.metadataChangeTime().toUTC());
    // Read once, so that created and modified are exactly equal.
    const rest::UtcDateTime now = rest::UtcDateTime::nowUtc();
    f->created = now;
    f->modified = now;
    f->size = info.size();
    f->ranking = 0;
    f->dataset = owner;
    return f;
}

localdb::FileType TypeRemoteLocal::remote2LocalFileType(rest::FileType type)
{
    return TypeDBConverter::parseFileDBType2Local(TypeDBConverter::parseFileTypeRemote(type));
}

FileDBType TypeDBConverter::parseFileTypeRemote(rest::FileType type)
{
    // UNKNOWN and a value outside the enum both end at the return below.
    switch (type) {
        case rest::FileType::hDF5:
            return FileDBType::HDF5;
        case rest::FileType::hDF5NETCDF:
            return FileDBType::HDF5_NETCDF;
        case rest::FileType::NDARRAY:
            return FileDBType::NDARRAY;
        case rest::FileType::JSON:
            return FileDBType::JSON;
        case rest::FileType::TEXT:
            return FileDBType::TEXT;
        case rest::FileType::UNKNOWN:
            break;
    }
    return FileDBType::UNKNOWN;
}

// The local and merged types have the same members in the same order.
FileDBType TypeDBConverter::parseFileTypeLocal(localdb::FileType type)
{
    // The cast goes by position and is unchecked: a member inserted into only one of the enums
    // would silently shift the types after it.
    return FileDBType(int(type));
}

localdb::FileType TypeDBConverter::parseFileDBType2Local(FileDBType type)
{
    return localdb::FileType(int(type));
}

rest::FileType TypeDBConverter::parseFileDBType2Remote(FileDBType type)
{
    // Without a default label, compilers can warn when a new FileDBType has no case here.
    switch (type) {
        case FileDBType::HDF5:
            return rest::FileType::hDF5;
        case FileDBType::HDF5_NETCDF:
            return rest::FileType::hDF5NETCDF;
        case FileDBType::NDARRAY:
            return rest::FileType::NDARRAY;
        case FileDBType::JSON:
            return rest::FileType::JSON;
        case FileDBType::TEXT:
            return rest::FileType::TEXT;
        case FileDBType::UNKNOWN:
            return rest::FileType::UNKNOWN;
        case FileDBType::HDF5_CACHE:
            break;
    }
    throw std::invalid_argument((QStringLiteral("Unknown file type: ") + printEnum(type)).toStdString());
}

rest::FileType infearTypeFromExtension(const QString& path)
{
    // Only the text after the last dot counts and the content is not read: "run.1.H5" gives "h5".
    // NetCDF's "nc" is recorded as plain HDF5.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("h5") || suffix == QLatin1String("hdf5") || suffix == QLatin1String("nc")) {
        return rest::FileType::hDF5;
    }
    if (suffix == QLatin1String("json")) {
        return rest::FileType::JSON;
    }
    return rest::FileType::UNKNOWN;
}

}  // namespace sondrix::browser
