// Every co_return here returns a fresh value: a co_return of a stored value by name would move it out.
#include "support/fake_sides.h"

#include <algorithm>
#include <stdexcept>

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "browser/dataset_repository.h"
#include "browser/remote_local_mapping.h"
#include "client/app_exception.h"

namespace sondrix::testing {

namespace {

// A stored row from a companion: the fields it sets, the row's initial values elsewhere.
#define SONDRIX_FAKE_FROM_COMPANION(Type, name, column, init, options) \
    if (c.name.present()) {                                            \
        row.name = c.name.value();                                     \
    }

localdb::File fileFrom(const localdb::FilesCompanion& c)
{
    localdb::File row;
    // The macro body names `c` and `row` directly, so the parameter and the local must keep these
    // names in all three functions.
    SONDRIX_FILES_COLUMNS(SONDRIX_FAKE_FROM_COMPANION, SONDRIX_SKIP_EXTRA)
    return row;
}

localdb::Dataset datasetFrom(const localdb::DatasetsCompanion& c)
{
    localdb::Dataset row;
    SONDRIX_DATASETS_COLUMNS(SONDRIX_FAKE_FROM_COMPANION, SONDRIX_SKIP_EXTRA)
    return row;
}

localdb::Scope scopeFrom(const localdb::ScopesCompanion& c)
{
    localdb::Scope row;
    SONDRIX_SCOPES_COLUMNS(SONDRIX_FAKE_FROM_COMPANION, SONDRIX_SKIP_EXTRA)
    return row;
}

#undef SONDRIX_FAKE_FROM_COMPANION

// One key for a file version, used both as the logged argument and to look up `fileVersions` and
// `rankings`; entries a test puts there need the same form.
QString versionArgument(const QString& fileUuid, qint64 versionId)
{
    return browser::FileDB::versionKeyOf(fileUuid, versionId);
}

}  // namespace

FakeReply FakeReply::fails(const char* message)
{
    return fails(std::make_exception_ptr(std::runtime_error(message)));
}

void FakeGate::release()
{
    // Set before the signal, so whatever the signal resumes already finds the gate open.
    open = true;
    emit released();
}

void FakeSchedule::script(const QString& op, FakeReply reply)
{
    // Replies queue up per operation: the first call of `op` takes the first one scripted, the
    // next call the second.
    scripted_[op].push_back(std::move(reply));
}

QStringList FakeSchedule::callsOf(const QString& op) const
{
    QStringList out;
    for (const QString& c : calls_) {
        // The added space keeps longer names out: "mirror.insertFile" matches "mirror.insertFile
        // <key>" but not "mirror.insertFiles 2".
        if (c == op || c.startsWith(op + QLatin1Char(' '))) {
            out << c;
        }
    }
    return out;
}

// Counts gates held for the test and gates held for the clock alike; an empty `op` counts those of
// every operation.
int FakeSchedule::waiting(const QString& op) const
{
    return int(std::count_if(gates_.begin(), gates_.end(),
                             [&](const std::shared_ptr<FakeGate>& g) { return op.isEmpty() || g->op == op; }));
}

// Opens the gate that has waited longest for `op`, or for any operation if `op` is empty. Gates
// with a due time are passed over, as advance() opens those. Returns false when nothing matches.
bool FakeSchedule::release(const QString& op)
{
    const auto it = std::find_if(gates_.begin(), gates_.end(), [&](const std::shared_ptr<FakeGate>& g) {
        return !g->due && (op.isEmpty() || g->op == op);
    });
    if (it == gates_.end()) {
        return false;
    }
    // A copy of the pointer, since the erase drops the list's own reference and ends the use of
    // `it`.
    const std::shared_ptr<FakeGate> gate = *it;
    gates_.erase(it);  // before the caller resumes, which may call again
    gate->release();
    return true;
}

std::chrono::microseconds FakeSchedule::now() const
{
    return std::chrono::microseconds(core::toEpochMicros(clock_.now()));
}

// Moves the clock by the whole step first, then opens the due gates in order of due time. With
// gates due at +5 s and +3 s, a step of 10 s opens the +3 s one first, and both callers find the
// clock at +10 s. A caller that then waits another 4 s is due at +14 s and stays held.
void FakeSchedule::advance(std::chrono::microseconds d)
{
    clock_.advance(d);
    // Searches afresh after each release, because a resumed caller may add gates and so invalidate
    // iterators.
    for (;;) {
        auto due = gates_.end();
        for (auto it = gates_.begin(); it != gates_.end(); ++it) {
            // The strict `<` lets the gate added first win when two are due at the same time.
            if ((*it)->due && *(*it)->due <= now() && (due == gates_.end() || *(*it)->due < *(*due)->due)) {
                due = it;
            }
        }
        if (due == gates_.end()) {
            return;
        }
        const std::shared_ptr<FakeGate> gate = *due;
        gates_.erase(due);
        gate->release();
    }
}

// Every fake call passes through here: it is logged, takes its scripted reply, waits if told to,
// then fails if told to. A call that waits or fails is therefore in the log too.
QCoro::Task<> FakeSchedule::enter(const char* name, QString argument)
{
    const QString op = QString::fromLatin1(name);
    calls_ << (argument.isEmpty() ? op : op + QLatin1Char(' ') + argument);
    FakeReply reply;
    if (auto it = scripted_.find(op); it != scripted_.end() && !it->second.empty()) {
        reply = std::move(it->second.front());
        // Taken off before any wait, so a second call made meanwhile gets the next reply and not
        // this one again.
        it->second.pop_front();
    }
    if (reply.wait != FakeReply::Wait::none) {
        auto gate = std::make_shared<FakeGate>();
        gate->op = op;
        if (reply.wait == FakeReply::Wait::onClock) {
            // The delay runs from the moment of the call, in the clock's time.
            gate->due = now() + reply.delay;
        }
        gates_.push_back(gate);
        if (!gate->open) {
            // The local `gate` lives in the coroutine frame and keeps the signal's sender alive
            // after release() or advance() has erased it from `gates_`.
            co_await qCoro(gate.get(), &FakeGate::released);
        }
    }
    // Comes after the wait, so one reply can both wait and fail. The exception leaves through the
    // caller's co_await, and the fake's remaining steps, such as storing a ranking, are not run.
    if (reply.error) {
        std::rethrow_exception(reply.error);
    }
}

// --- the server ---

QCoro::Task<std::optional<rest::DatasetRead>> FakeServer::dataset(QString uuid)
{
    co_await schedule_.enter("server.dataset", uuid);
    // Looked up after the wait, so the answer reflects what the test has in `datasets` when the
    // call goes on, not when it was made.
    const auto it = datasets.find(uuid);
    co_return it == datasets.end() ? std::nullopt : std::optional<rest::DatasetRead>(it->second);
}

QCoro::Task<std::optional<rest::FileRead>> FakeServer::fileVersion(QString fileUuid, qint64 versionId)
{
    const QString key = versionArgument(fileUuid, versionId);
    co_await schedule_.enter("server.fileVersion", key);
    const auto it = fileVersions.find(key);
    co_return it == fileVersions.end() ? std::nullopt : std::optional<rest::FileRead>(it->second);
}

QCoro::Task<> FakeServer::fetchSignedLink(QUrl link, QString path, qint64 expectedSize, QString fileName,
                                          client::ReceiveProgress onProgress)
{
    const QString url = link.toString();
    co_await schedule_.enter("server.fetchSignedLink", url);
    const auto it = linkContents.find(url);
    if (it == linkContents.end()) {
        throw std::runtime_error("no such link: " + url.toStdString());
    }
    const QByteArray& bytes = it->second;
    // Compares lengths, not contents, and does so before the file is opened: 3 stored bytes with
    // an expected size of 5 throw and leave `path` untouched.
    if (bytes.size() != expectedSize) {
        throw client::ChecksumException(QStringLiteral("length %1").arg(bytes.size()),
                                        QStringLiteral("length %1").arg(expectedSize), fileName);
    }
    if (onProgress) {
        // Progress is reported once, as complete, ahead of the write.
        onProgress(bytes.size(), bytes.size());
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QCoro::Task<QString> FakeServer::upload(client::FileUploadDescription file, QString localPath)
{
    co_await schedule_.enter("server.upload", localPath);
    // Recorded after enter(), so an upload scripted to fail is absent from `uploads`. The file at
    // `localPath` is not read; the path just goes into the log.
    uploads.push_back(file);
    co_return file.uuid;
}

QCoro::Task<std::vector<rest::DatasetRead>> FakeServer::search(std::optional<QDateTime> from,
                                                               std::optional<qint64> limit,
                                                               std::optional<qint64> offset)
{
    // The answer is put together before enter(), unlike the look-ups by uuid: a search held at a
    // gate returns the records as they were when it was called.
    std::vector<rest::DatasetRead> all;
    for (const auto& [uuid, record] : datasets) {
        if (!from || record->collected.toQDateTime() >= *from) {
            all.push_back(record);
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->collected > b->collected; });
    // Both ends are clamped to the number of matches. Of 3 records, offset 1 and limit 1 give the
    // second newest, while offset 5 makes both ends 3 and the answer empty.
    const auto first = std::min<std::size_t>(all.size(), std::size_t(offset.value_or(0)));
    const auto last = std::min<std::size_t>(all.size(), first + std::size_t(limit.value_or(1'000'000)));
    std::vector<rest::DatasetRead> answer(all.begin() + qsizetype(first), all.begin() + qsizetype(last));
    const QString none;
    co_await schedule_.enter("server.search", none);
    co_return answer;
}

QCoro::Task<> FakeServer::setDatasetRanking(QString uuid, qint64 ranking)
{
    co_await schedule_.enter("server.setDatasetRanking", uuid);
    // Kept apart from `datasets`, so later reads still return the record's old ranking. File
    // versions share this map under their version key.
    rankings[uuid] = ranking;
}

QCoro::Task<> FakeServer::setFileRanking(QString fileUuid, qint64 versionId, qint64 ranking)
{
    const QString key = versionArgument(fileUuid, versionId);
    co_await schedule_.enter("server.setFileRanking", key);
    rankings[key] = ranking;
}

QCoro::Task<std::optional<rest::ScopeReadV3>> FakeServer::scope(QString uuid)
{
    co_await schedule_.enter("server.scope", uuid);
    const auto it = scopes.find(uuid);
    co_return it == scopes.end() ? std::nullopt : std::optional<rest::ScopeReadV3>(it->second);
}

// --- the mirror ---

QCoro::Task<std::optional<localdb::DatasetScopeFileAttr>> FakeMirror::datasetBundle(QString uuid, qint64 minRanking)
{
    co_await schedule_.enter("mirror.datasetBundle", uuid);
    const auto it = bundles.find(uuid);
    // A bundle ranked below `minRanking` is answered as if it were not stored; an equal ranking
    // passes.
    if (it == bundles.end() || it->second.dataset.ranking < minRanking) {
        co_return std::nullopt;
    }
    co_return std::optional<localdb::DatasetScopeFileAttr>(it->second);
}

QCoro::Task<localdb::DatasetScopeFileAttr> FakeMirror::addServerDataset(rest::DatasetRead record)
{
    const QString uuid = record->uuid;
    co_await schedule_.enter("mirror.addServerDataset", uuid);
    // Adding a known uuid again changes nothing and returns the stored bundle, with any status or
    // ranking set since.
    if (!bundles.contains(uuid)) {
        // Converted before `bundles[uuid]` creates the entry, so a conversion that throws leaves
        // no empty bundle behind.
        const localdb::DatasetScopeFileAttrCompanion c = browser::DatasetUtils::remote2LocalDataset(record);
        localdb::DatasetScopeFileAttr& b = bundles[uuid];
        b.scope = scopeFrom(c.scope);
        // Scopes, datasets and files draw ids from one counter: starting at 1, the scope gets 1,
        // the dataset 2 and the files 3 and up. The scope and dataset ids must be set before they
        // are copied into the rows that refer to them.
        b.scope.id = nextId_++;
        b.dataset = datasetFrom(c.dataset);
        b.dataset.id = nextId_++;
        b.dataset.scopeId = b.scope.id;
        for (const auto& f : c.files) {
            localdb::File row = fileFrom(f);
            row.id = nextId_++;
            row.scopeId = b.scope.id;
            row.datasetId = b.dataset.id;
            b.files.push_back(row);
        }
        for (const auto& a : c.datasetAttrs) {
            b.datasetAttrs.set(a.key.value(), a.value.value());
        }
    }
    co_return localdb::DatasetScopeFileAttr(bundles.at(uuid));
}

// Finds the owning bundle by the row's `datasetId`, which must be the id addServerDataset() gave
// out; otherwise it throws. Duplicates are not checked for: a second row with the same uuid and
// version is appended, and row() keeps finding the first.
void FakeMirror::addRow(const localdb::FilesCompanion& c)
{
    localdb::File row = fileFrom(c);
    row.id = nextId_++;
    for (auto& [uuid, b] : bundles) {
        if (b.dataset.id == row.datasetId) {
            b.files.push_back(row);
            return;
        }
    }
    throw std::runtime_error("no stored dataset with id " + std::to_string(row.datasetId));
}

QCoro::Task<> FakeMirror::insertFiles(std::vector<localdb::FilesCompanion> rows)
{
    // The log shows the number of rows, not their keys, e.g. "mirror.insertFiles 2".
    const QString argument = QString::number(rows.size());
    co_await schedule_.enter("mirror.insertFiles", argument);
    for (const auto& r : rows) {
        addRow(r);
    }
}

QCoro::Task<> FakeMirror::insertFile(localdb::FilesCompanion row)
{
    // Both values are read without asking whether they are present, so the companion should have
    // them set.
    const QString argument = versionArgument(row.uuid.value(), row.versionId.value());
    co_await schedule_.enter("mirror.insertFile", argument);
    addRow(row);
}

// Points into the stored bundle, so a write through it changes the mirror. Look the row up after
// enter() and don't keep the pointer across a wait or an addRow(), which may move the rows.
localdb::File* FakeMirror::row(const QString& fileUuid, qint64 versionId)
{
    for (auto& [uuid, b] : bundles) {
        for (auto& f : b.files) {
            if (f.uuid == fileUuid && f.versionId == versionId) {
                return &f;
            }
        }
    }
    return nullptr;
}

QCoro::Task<std::optional<localdb::File>> FakeMirror::fileRow(QString fileUuid, qint64 versionId)
{
    const QString argument = versionArgument(fileUuid, versionId);
    co_await schedule_.enter("mirror.fileRow", argument);
    const localdb::File* found = row(fileUuid, versionId);
    // Hands out a copy, so later changes in the mirror don't reach the caller.
    co_return found ? std::optional<localdb::File>(*found) : std::nullopt;
}

QCoro::Task<> FakeMirror::markComplete(QString fileUuid, qint64 versionId)
{
    const QString argument = versionArgument(fileUuid, versionId);
    co_await schedule_.enter("mirror.markComplete", argument);
    // An unknown file version is ignored without an error.
    if (localdb::File* found = row(fileUuid, versionId)) {
        found->status = localdb::FileStatus::complete;
    }
}

QCoro::Task<std::vector<browser::DatasetDBPtr>> FakeMirror::page(std::optional<QDateTime> from, qint64 limit,
                                                                 qint64 offset)
{
    // These pointers into `bundles` are used up before the wait below, so a change made during the
    // wait can't leave them dangling. As in the server's search, the page shows the moment of the
    // call.
    std::vector<const localdb::DatasetScopeFileAttr*> all;
    for (const auto& [uuid, b] : bundles) {
        if (!from || browser::fromLocalTime(b.dataset.collected).toQDateTime() >= *from) {
            all.push_back(&b);
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const auto* a, const auto* b) { return a->dataset.collected > b->dataset.collected; });
    std::vector<browser::DatasetDBPtr> out;
    // Stops at the end of the list or of the page, whichever comes first: 5 bundles with offset 3
    // and limit 4 give indexes 3 and 4.
    for (qint64 i = offset; i < qint64(all.size()) && i < offset + limit; ++i) {
        out.push_back(browser::DatasetDB::fromLocalDataset(*all[std::size_t(i)]));
    }
    const QString none;
    co_await schedule_.enter("mirror.page", none);
    co_return out;
}

QCoro::Task<> FakeMirror::setDatasetRanking(QString uuid, qint64 ranking)
{
    co_await schedule_.enter("mirror.setDatasetRanking", uuid);
    // Checked first because at() throws for an unknown uuid. The new ranking is written to the
    // stored bundle, so datasetBundle() filters by it from then on.
    if (bundles.contains(uuid)) {
        bundles.at(uuid).dataset.ranking = ranking;
    }
}

QCoro::Task<> FakeMirror::setFileRanking(QString fileUuid, qint64 versionId, qint64 ranking)
{
    const QString argument = versionArgument(fileUuid, versionId);
    co_await schedule_.enter("mirror.setFileRanking", argument);
    if (localdb::File* found = row(fileUuid, versionId)) {
        found->ranking = ranking;
    }
}

// Members are initialised in the order of their declaration, so `server`, `mirror` and `clock`
// have to be declared before `repository` for it to receive constructed objects.
FakeSides::FakeSides() : repository(std::make_shared<browser::DatasetRepository>(server, mirror, clock)) {}

}  // namespace sondrix::testing
