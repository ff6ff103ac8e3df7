/*
 * Builds companions from whole Dataset and File rows by assigning the fields one at a time. Fields
 * sent through presentUnlessNull become absent when null; the others are assigned directly and are
 * present whatever they hold. A companion starts with its fields absent, so a column left out of
 * these lists would go missing without an error.
 */
#include "localdb/rows.h"

namespace sondrix::localdb {

namespace {
// Null turns into absent, so a null in the row yields no column value instead of a present null.
template <typename T>
Value<std::optional<T>> presentUnlessNull(const std::optional<T>& v)
{
    return v ? Value<std::optional<T>>(v) : Value<std::optional<T>>::absent();
}
}  // namespace

DatasetsCompanion Dataset::toCompanion() const
{
    DatasetsCompanion c;
    c.id = id;
    c.uuid = uuid;
    c.altUid = presentUnlessNull(altUid);
    c.collected = collected;
    c.created = created;
    c.modified = modified;
    c.name = name;
    c.scopeId = scopeId;
    c.creator = creator;
    c.description = presentUnlessNull(description);
    c.keywords = keywords;
    c.searchHelper = searchHelper;
    c.ranking = ranking;
    c.synchronized = synchronized;
    return c;
}

FilesCompanion File::toCompanion() const
{
    FilesCompanion c;
    c.id = id;
    c.name = name;
    c.filename = filename;
    c.fileGenerator = presentUnlessNull(fileGenerator);
    c.uuid = uuid;
    c.versionId = versionId;
    c.creator = creator;
    c.type = type;
    c.scopeId = scopeId;
    c.datasetId = datasetId;
    c.collected = collected;
    c.created = created;
    c.modified = modified;
    c.etag = presentUnlessNull(etag);
    c.size = size;
    c.status = status;
    c.localPath = presentUnlessNull(localPath);
    c.S3Link = presentUnlessNull(S3Link);
    c.S3Validity = presentUnlessNull(S3Validity);
    c.lastAccessed = presentUnlessNull(lastAccessed);
    c.synchronized = synchronized;
    c.ranking = ranking;
    return c;
}

}  // namespace sondrix::localdb
