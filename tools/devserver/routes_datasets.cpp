// Dataset and file-version operations of the older interface (every path ends in "/").
#include <algorithm>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

#include "devserver/dev_server.h"
#include "devserver/routes.h"
#include "devserver/wire.h"

namespace sondrix::devserver {

namespace {
// Answers the dataset and file-version requests of the older interface from the records held in
// the shared ServerState. Handlers that address an existing record find it through requireDataset
// or requireFile, which throw 404 when it is unknown and 403 when the user cannot see its scope;
// the listing handlers put each dataset through matches instead. A file version moves through its
// states in order: createFile announces it, presignedLink hands out an upload link and marks it
// pending, and validateUpload checks the stored bytes and marks it secured. Only a secured version
// gets a download link from fileJson.
struct SearchFilter {
    std::optional<QStringList> scopeUuids;
    std::optional<QList<QPair<QString, QStringList>>> attributes;
    std::optional<QString> searchQuery;
    std::optional<qint64> ranking;
    std::optional<bool> hasNotes;
    std::optional<Micros> startDate;
    std::optional<Micros> endDate;
    std::optional<QString> timeZone;
};

// A member left without a value switches off its test in matches; with none set, only the
// visibility check remains.
SearchFilter readSearch(const Json& body)
{
    const BodyReader r(body);
    SearchFilter f;
    f.scopeUuids = r.optionalTextList("scope_uuids");
    f.attributes = r.optionalTextListMap("attributes");
    f.searchQuery = r.optionalText("search_query");
    f.ranking = r.optionalInteger("ranking");
    f.hasNotes = r.optionalBoolean("has_notes");
    f.startDate = r.optionalDateTime("start_date");
    f.endDate = r.optionalDateTime("end_date");
    f.timeZone = r.optionalText("time_zone");
    return f;
}

// Returns the value of the first pair with this key. A dataset without attributes and one that
// merely lacks the key both give an empty optional, which matches treats as a failed condition.
std::optional<QString> attributeOf(const Dataset& d, const QString& key)
{
    if (!d.attributes) {
        return std::nullopt;
    }
    for (const auto& [k, v] : *d.attributes) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

// Access to a dataset is access to its scope. If the scope uuid resolves to nothing, the dataset
// is visible to nobody, administrators included.
bool visible(const ServerState& state, const User& user, const Dataset& d)
{
    const Scope* scope = state.scope(d.scopeUuid);
    return scope && state.canSee(user, *scope);
}

// `skipKey`: the attribute whose own filter is left out (for the list of its values).
bool matches(const ServerState& state, const User& user, const Dataset& d, const SearchFilter& f,
             const QString& skipKey = {})
{
    // Access is tested ahead of the filters, so the lists, attribute values and dates built on
    // this function hold nothing from a scope the user cannot see.
    if (!visible(state, user, d)) {
        return false;
    }
    // A list that is present but empty contains no scope and so rejects every dataset; only an
    // absent list leaves the scope open.
    if (f.scopeUuids && !f.scopeUuids->contains(d.scopeUuid)) {
        return false;
    }
    if (f.attributes) {
        for (const auto& [key, values] : *f.attributes) {
            // A key with no accepted values sets no condition. Keys combine with AND, the values
            // of one key with OR: {site: [A, B], kind: [X]} needs site A or B, and kind X as well.
            if (key == skipKey || values.isEmpty()) {
                continue;
            }
            const auto value = attributeOf(d, key);
            if (!value || !values.contains(*value)) {
                return false;
            }
        }
    }
    if (f.searchQuery && !f.searchQuery->trimmed().isEmpty()) {
        const QString q = f.searchQuery->trimmed();
        // Name, description and notes may contain the text anywhere, but a keyword has to equal it
        // as a whole (case aside) and the uuid exactly. The query "cool" finds a dataset named
        // "Cooling run", yet not one that only has the keyword "cooling".
        const bool hit = d.name.contains(q, Qt::CaseInsensitive) ||
                         d.description.value_or(QString()).contains(q, Qt::CaseInsensitive) ||
                         d.notes.value_or(QString()).contains(q, Qt::CaseInsensitive) ||
                         d.keywords.contains(q, Qt::CaseInsensitive) || d.uuid == q;
        if (!hit) {
            return false;
        }
    }
    // The ranking is a minimum: a filter of 3 keeps 3 and above.
    if (f.ranking && d.ranking < *f.ranking) {
        return false;
    }
    // Compares presence, not content, so notes stored as an empty text still count as notes. With
    // false, the filter selects the datasets that have none.
    if (f.hasNotes && d.notes.has_value() != *f.hasNotes) {
        return false;
    }
    // The start is inclusive and the end below exclusive, so adjoining ranges neither share nor
    // lose a dataset: one collected exactly at T belongs to the range starting at T, not to the
    // one ending there.
    if (f.startDate && d.collected < *f.startDate) {
        return false;
    }
    if (f.endDate && d.collected >= *f.endDate) {
        return false;
    }
    return true;
}

// "UTC+01:00" -> 3600 seconds; anything unreadable counts as UTC.
int offsetSeconds(const std::optional<QString>& zone)
{
    // The pattern is anchored and wants two digits on each side of the colon, so "UTC+1:00" does
    // not match and yields 0.
    static const QRegularExpression re(QStringLiteral(R"(^UTC([+-])(\d{2}):(\d{2})$)"));
    if (!zone) {
        return 0;
    }
    const auto m = re.match(*zone);
    if (!m.hasMatch()) {
        return 0;
    }
    // The sign applies to hours and minutes together: "UTC-05:30" gives 5 * 3600 + 30 * 60 =
    // 19800, returned as -19800.
    const int value = m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60;
    return m.captured(1) == QLatin1String("-") ? -value : value;
}

// The result refers to the record in the state itself, so whatever a caller assigns through it is
// stored at once. Callers therefore finish their input checks before the first assignment.
Dataset& requireDataset(RouteCall& call, const QString& uuid)
{
    Dataset* d = call.state.dataset(uuid);
    if (!d) {
        throwDetail(404, QStringLiteral("Dataset %1 not found").arg(uuid));
    }
    if (!visible(call.state, *call.user, *d)) {
        throwDetail(403, QStringLiteral("No access to this dataset"));
    }
    return *d;
}

FileVersion& requireFile(RouteCall& call, const QString& uuid, qint64 versionId)
{
    FileVersion* f = call.state.file(uuid, versionId);
    if (!f) {
        throwDetail(404, QStringLiteral("File %1 version %2 not found").arg(uuid).arg(versionId));
    }
    // Called for its checks alone: a file version has no access rule of its own and is reachable
    // exactly when its dataset is.
    requireDataset(call, f->datasetUuid);
    return *f;
}

// The comparison is case-sensitive, so "hdf5" is refused although "HDF5" is accepted.
void checkFileType(const QString& type)
{
    static const QStringList types{QStringLiteral("HDF5"), QStringLiteral("HDF5_NETCDF"), QStringLiteral("NDARRAY"),
                                   QStringLiteral("JSON"), QStringLiteral("TEXT"),        QStringLiteral("UNKNOWN")};
    if (!types.contains(type)) {
        throwValidation({QStringLiteral("body"), QStringLiteral("type")},
                        QStringLiteral("value is not a valid enumeration member"), QStringLiteral("type_error.enum"));
    }
}
}  // namespace

Json fileJson(DevServer& server, const FileVersion& file)
{
    // Works on a copy, so the size measured below goes into the answer without changing the stored
    // record.
    FileVersion current = file;
    if (!file.diskPath.isEmpty()) {
        current.size = QFileInfo(file.diskPath).size();  // still growing: what is there now
    }
    // Before validateUpload has confirmed the content, the answer carries an empty link and no
    // expiry time.
    if (current.status != QLatin1String("secured")) {
        return wire::fileRead(current, QString(), std::nullopt);
    }
    qint64 expires = 0;
    // signedLink reports the expiry through its last argument; it has to run before `expires` is
    // passed on.
    const QString link = server.signedLink("GET", current.objectKey, &expires);
    return wire::fileRead(current, link, static_cast<double>(expires));
}

// Hands fileJson to the dataset writer as a callback, so a file nested in a dataset looks the same
// as one returned by the file routes, with its current size and download link.
Json datasetJson(RouteCall& call, const Dataset& dataset)
{
    return wire::datasetRead(call.state, dataset, [&](const FileVersion& f) { return fileJson(call.server, f); });
}

namespace {

HttpResponse readDataset(RouteCall& call)
{
    const Dataset& d = requireDataset(call, queryText(call.request, QStringLiteral("dataset_uuid")));
    return HttpResponse::json(200, datasetJson(call, d));
}

HttpResponse updateDataset(RouteCall& call)
{
    Dataset& d = requireDataset(call, queryText(call.request, QStringLiteral("dataset_uuid")));
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    // All fields are read and the name is checked before anything is assigned, so a rejected
    // request leaves the dataset as it was.
    const auto altUid = r.optionalText("alt_uid");
    const auto name = r.optionalText("name");
    const auto description = r.optionalText("description");
    const auto notes = r.optionalText("notes");
    const auto keywords = r.optionalTextList("keywords");
    const auto ranking = r.optionalInteger("ranking");
    const auto attributes = r.optionalTextMap("attributes");
    if (name && name->trimmed().isEmpty()) {
        throwValidation({QStringLiteral("body"), QStringLiteral("name")}, QStringLiteral("name must not be empty"),
                        QStringLiteral("value_error"));
    }
    // A field without a value keeps what is stored; the body needs to hold only what changes.
    if (altUid) {
        d.altUid = altUid;
    }
    if (name) {
        d.name = *name;
    }
    if (description) {
        d.description = description;
    }
    if (notes) {
        d.notes = notes;
    }
    if (keywords) {
        d.keywords = *keywords;
    }
    if (ranking) {
        d.ranking = *ranking;
    }
    // The attributes are replaced as a whole, not merged: sending only {site: A} drops a stored
    // "kind".
    if (attributes) {
        d.attributes = attributes;
    }
    d.modified = call.server.nowMicros();
    return HttpResponse::json(200, datasetJson(call, d));
}

// The client chooses the uuid. The scope has to exist, be visible to the user and not be archived,
// and the uuid must be unused; these are tested in that order, and nothing is stored until all
// have passed.
HttpResponse createDataset(RouteCall& call)
{
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    Dataset d;
    d.uuid = r.text("uuid");
    d.altUid = r.optionalText("alt_uid");
    d.collected = r.dateTime("collected");
    d.name = r.text("name");
    d.creator = r.text("creator");
    d.description = r.optionalText("description");
    d.notes = r.optionalText("notes");
    d.keywords = r.optionalTextList("keywords").value_or(QStringList());
    d.ranking = r.integer("ranking");
    d.scopeUuid = r.text("scope_uuid");
    d.attributes = r.optionalTextMap("attributes");
    const Scope* scope = call.state.scope(d.scopeUuid);
    if (!scope) {
        throwDetail(404, QStringLiteral("Scope %1 not found").arg(d.scopeUuid));
    }
    if (!call.state.canSee(*call.user, *scope)) {
        throwDetail(403, QStringLiteral("No access to this scope"));
    }
    if (scope->archived) {
        throwDetail(400, QStringLiteral("The scope is archived"));
    }
    if (call.state.dataset(d.uuid)) {
        throwDetail(409, QStringLiteral("Dataset %1 already exists").arg(d.uuid));
    }
    // Both times come from one clock reading, so a dataset that was never changed has equal
    // values.
    d.created = d.modified = call.server.nowMicros();
    call.state.datasets.append(d);
    return HttpResponse::json(200, datasetJson(call, call.state.datasets.last()));
}

HttpResponse searchDatasets(RouteCall& call)
{
    const auto offset = optionalQueryInteger(call.request, QStringLiteral("offset"));
    const auto limit = optionalQueryInteger(call.request, QStringLiteral("limit"));
    const SearchFilter filter = readSearch(jsonObjectBody(call.request));
    // Holds pointers into the state's list to avoid copying datasets. They stay valid only while
    // that list is not modified, so nothing may be added or removed before the answer is built.
    QList<const Dataset*> hits;
    for (const Dataset& d : call.state.datasets) {
        if (matches(call.state, *call.user, d, filter)) {
            hits.append(&d);
        }
    }
    // Newest first. The stable sort keeps datasets with the same collection time in stored order,
    // so that successive pages agree about them.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Dataset* a, const Dataset* b) { return a->collected > b->collected; });
    // Both values are clamped to the hits, so no paging input can index outside the list. With 10
    // hits, offset 8 and limit 5 give from = 8 and count = 2; offset 20 gives from = 10 and an
    // empty array; a negative offset counts as 0.
    const qsizetype from = std::clamp<qint64>(offset.value_or(0), 0, hits.size());
    const qsizetype count = limit ? std::clamp<qint64>(*limit, 0, hits.size() - from) : hits.size() - from;
    Json out = Json::array();
    for (qsizetype i = from; i < from + count; ++i) {
        out.push_back(datasetJson(call, *hits[i]));
    }
    return HttpResponse::json(200, out);
}

// Collects, for each attribute key, the values the user could still choose under the current
// filter. Only scopes and attributes are read from the body; the other filter members stay unset.
HttpResponse datasetAttributes(RouteCall& call)
{
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    SearchFilter filter;
    filter.scopeUuids = r.optionalTextList("scope_uuids");
    filter.attributes = r.optionalTextListMap("attributes");
    QList<QPair<QString, QStringList>> values;  // key -> distinct values, in order of first sight
    // Finds or creates the list for a key. An append may move the entries, so the returned
    // reference is good only until the next call.
    auto slot = [&](const QString& key) -> QStringList& {
        for (auto& entry : values) {
            if (entry.first == key) {
                return entry.second;
            }
        }
        values.append({key, {}});
        return values.last().second;
    };
    for (const Dataset& d : call.state.datasets) {
        if (!d.attributes) {
            continue;
        }
        for (const auto& [key, value] : *d.attributes) {
            // Matched once per attribute, with that attribute's own filter left out. With the
            // filter {site: [A]}, the "site" list still offers A and B, while "kind" shows only
            // values found at site A. Without this, choosing one value would hide its
            // alternatives.
            if (!matches(call.state, *call.user, d, filter, key)) {
                continue;
            }
            QStringList& list = slot(key);
            if (!list.contains(value)) {
                list.append(value);
            }
        }
    }
    Json out = Json::object();
    for (auto& [key, list] : values) {
        list.sort();
        out[key.toStdString()] = wire::textList(list);
    }
    return HttpResponse::json(200, out);
}

// Gives the days on which matching datasets were collected, as seen in the requested time zone.
HttpResponse distinctDates(RouteCall& call)
{
    const SearchFilter filter = readSearch(jsonObjectBody(call.request));
    const int offset = offsetSeconds(filter.timeZone);
    std::vector<std::string> dates;
    for (const Dataset& d : call.state.datasets) {
        if (!matches(call.state, *call.user, d, filter)) {
            continue;
        }
        // The offset decides which day a dataset falls on: collected at 23:30 UTC, it counts for
        // the next day at UTC+01:00. The start and end filters in matches compare the unshifted
        // times.
        const std::string date = wire::isoDate(d.collected, offset);
        if (std::find(dates.begin(), dates.end(), date) == dates.end()) {
            dates.push_back(date);
        }
    }
    // Text order, which for ISO dates is also time order.
    std::sort(dates.begin(), dates.end());
    return HttpResponse::json(200, Json(dates));
}

HttpResponse readFile(RouteCall& call)
{
    const QString uuid = queryText(call.request, QStringLiteral("uuid"));
    const qint64 versionId = queryInteger(call.request, QStringLiteral("version_id"));
    // Only checks that the requested version exists and may be seen; the record itself is not
    // used.
    requireFile(call, uuid, versionId);
    // All versions of the file; the caller picks the one it asked for.
    Json out = Json::array();
    for (const FileVersion* f : call.state.versionsOf(uuid)) {
        out.push_back(fileJson(call.server, *f));
    }
    return HttpResponse::json(200, out);
}

HttpResponse updateFile(RouteCall& call)
{
    const QString uuid = queryText(call.request, QStringLiteral("uuid"));
    const qint64 versionId = queryInteger(call.request, QStringLiteral("version_id"));
    FileVersion& f = requireFile(call, uuid, versionId);
    const Json body = jsonObjectBody(call.request);
    // The ranking is the one field that can be changed here. A body without it is accepted and
    // still renews the modification time.
    if (const auto ranking = BodyReader(body).optionalInteger("ranking")) {
        f.ranking = *ranking;
    }
    f.modified = call.server.nowMicros();
    return HttpResponse::json(200, fileJson(call.server, f));
}

// Registers a version without any content. The size is what the client declares, until
// validateUpload replaces it with the size of the stored bytes.
HttpResponse createFile(RouteCall& call)
{
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    FileVersion f;
    f.name = r.text("name");
    f.uuid = r.text("uuid");
    f.filename = r.text("filename");
    f.immutable = r.boolean("immutable");
    f.fileGenerator = r.text("file_generator");
    f.versionId = r.integer("version_id");
    f.creator = r.text("creator");
    f.collected = r.dateTime("collected");
    f.size = r.integer("size");
    f.type = r.text("type");
    checkFileType(f.type);
    f.ranking = r.optionalInteger("ranking").value_or(0);
    f.datasetUuid = r.text("ds_uuid");
    requireDataset(call, f.datasetUuid);
    // The uuid and version number identify a record together: version 2 may be added beside
    // version 1 of the same uuid, but a second version 1 is refused.
    if (call.state.file(f.uuid, f.versionId)) {
        throwDetail(409, QStringLiteral("File %1 version %2 already exists").arg(f.uuid).arg(f.versionId));
    }
    f.status = QStringLiteral("announced");
    f.created = f.modified = call.server.nowMicros();
    // The stored object's key is built from identifiers only, never from the client's file name.
    f.objectKey = QStringLiteral("%1/%2/content").arg(f.uuid).arg(f.versionId);
    call.state.files.append(f);
    return HttpResponse::json(200, fileJson(call.server, call.state.files.last()));
}

HttpResponse presignedLink(RouteCall& call)
{
    const QString uuid = queryText(call.request, QStringLiteral("file_uuid"));
    const qint64 versionId = queryInteger(call.request, QStringLiteral("version_id"));
    FileVersion& f = requireFile(call, uuid, versionId);
    // Immutable content is fixed once secured. A version that is not immutable may be uploaded
    // again, and an immutable one may ask for further links until its upload has been validated.
    if (f.status == QLatin1String("secured") && f.immutable) {
        throwDetail(409, QStringLiteral("The content of this file version is already stored"));
    }
    // Although this is a GET, it changes the record. A secured version that is being replaced
    // loses its download link in fileJson until the new content has been validated.
    f.status = QStringLiteral("pending");
    return HttpResponse::json(200, Json{{"uuid", f.uuid.toStdString()},
                                        {"version_id", f.versionId},
                                        {"url", call.server.signedLink("PUT", f.objectKey).toStdString()}});
}

// Last step of an upload: compares the client's checksum with the bytes held under the object key.
// On failure the record stays unchanged, so the client can upload or validate again.
HttpResponse validateUpload(RouteCall& call)
{
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    const QString uuid = r.text("uuid");
    const qint64 versionId = r.integer("version_id");
    r.text("upload_id");
    // Lowered because toHex writes lowercase digits; a client sending "0AF3..." would otherwise
    // fail against an equal "0af3...".
    const QString md5 = r.text("md5_checksum").toLower();
    r.optionalTextList("etags");
    FileVersion& f = requireFile(call, uuid, versionId);
    const auto it = call.state.objects.constFind(f.objectKey);
    if (it == call.state.objects.constEnd()) {
        throwDetail(400, QStringLiteral("No content was uploaded for this file version"));
    }
    const QString stored = QString::fromLatin1(QCryptographicHash::hash(*it, QCryptographicHash::Md5).toHex());
    if (stored != md5) {
        throwDetail(400, QStringLiteral("The MD5 checksum does not match the uploaded content"));
    }
    // From here the record describes the stored bytes: checksum, tag and size are taken from the
    // content, not from what the client declared.
    f.md5 = stored;
    f.etag = stored;
    f.size = it->size();
    f.status = QStringLiteral("secured");
    f.modified = call.server.nowMicros();
    return HttpResponse::json(202,
                              Json{{"uuid", f.uuid.toStdString()}, {"version_id", f.versionId}, {"status", "secured"}});
}

}  // namespace

// The handlers are local to this source, so the table is their only way out. A path may appear
// several times, with the method choosing the handler.
void registerDatasetRoutes(Router& router)
{
    static const RouteEntry routes[] = {
        {"GET", "/api/v2/dataset/", readDataset},
        {"PATCH", "/api/v2/dataset/", updateDataset},
        {"POST", "/api/v2/dataset/", createDataset},
        {"POST", "/api/v2/datasets/search/", searchDatasets},
        {"POST", "/api/v2/datasets/attributes/", datasetAttributes},
        {"POST", "/api/v2/datasets/distinct_dates/", distinctDates},
        {"GET", "/api/v2/file/read/", readFile},
        {"PATCH", "/api/v2/file/", updateFile},
        {"POST", "/api/v2/file/", createFile},
        {"GET", "/api/v2/file/presigned_link/single_part/", presignedLink},
        {"POST", "/api/v2/file/validate_upload/single_part/", validateUpload},
    };
    addRoutes(router, routes);
}

}  // namespace sondrix::devserver
