#pragma once
// In-memory stand-ins for the browser layer's two sides. Each call answers at once unless the test scripted
// its next reply: held until the test releases it, delayed on a FakeClock until the test advances the clock,
// or failing with a given error (after the wait). Both fakes can share one schedule, so a test sees the calls
// of both sides in the order they were made.
// THREADING: main thread only.
#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include "browser/data_sides.h"
#include "support/fake_clock.h"

namespace sondrix::testing {

// How one call answers.
struct FakeReply {
    enum class Wait { none, onCommand, onClock };
    Wait wait = Wait::none;
    std::chrono::microseconds delay{0};
    // Raised once the wait is over.
    std::exception_ptr error;

    static FakeReply held() { return {Wait::onCommand, {}, nullptr}; }
    static FakeReply after(std::chrono::microseconds d) { return {Wait::onClock, d, nullptr}; }
    static FakeReply fails(std::exception_ptr e) { return {Wait::none, {}, std::move(e)}; }
    static FakeReply fails(const char* message);
    FakeReply then(std::exception_ptr e) &&
    {
        error = std::move(e);
        return std::move(*this);
    }
};

// One waiting call.
class FakeGate : public QObject {
    Q_OBJECT
public:
    QString op;
    std::optional<std::chrono::microseconds> due;  // since the clock's epoch; none: waits for release()
    bool open = false;
    void release();
signals:
    void released();
};

class FakeSchedule {
public:
    explicit FakeSchedule(FakeClock& clock) : clock_(clock) {}
    FakeSchedule(const FakeSchedule&) = delete;
    FakeSchedule& operator=(const FakeSchedule&) = delete;

    FakeClock& clock() const { return clock_; }
    // The next call of `op` that has no reply yet answers as `reply`; replies of one op are used in order.
    void script(const QString& op, FakeReply reply);
    // Every call as "<op> <argument>", in the order the calls were made.
    const QStringList& calls() const { return calls_; }
    // The calls of one op ("<op> <argument>" entries that start with `op`).
    QStringList callsOf(const QString& op) const;
    // Calls of `op` (any op when empty) waiting for release() or for the clock.
    int waiting(const QString& op = {}) const;
    // Answers the oldest call of `op` (any op when empty) held for a command; false when there is none.
    bool release(const QString& op = {});
    // Moves the clock and answers the delayed calls that fall due, earliest first.
    void advance(std::chrono::microseconds d);

    // For the fakes: records the call, then waits and fails as its reply says.
    QCoro::Task<> enter(const char* op, QString argument);

private:
    std::chrono::microseconds now() const;

    FakeClock& clock_;
    std::map<QString, std::deque<FakeReply>> scripted_;
    std::vector<std::shared_ptr<FakeGate>> gates_;
    QStringList calls_;
};

class FakeServer final : public browser::ServerSide {
public:
    explicit FakeServer(FakeSchedule& schedule) : schedule_(schedule) {}

    // What the server holds: dataset records by uuid (also what the search returns, as they stood when it was
    // asked), file-version records by version key, the bytes behind signed links, scopes by uuid and the
    // signed-in subject.
    std::map<QString, rest::DatasetRead> datasets;
    std::map<QString, rest::FileRead> fileVersions;
    std::map<QString, QByteArray> linkContents;
    std::map<QString, rest::ScopeReadV3> scopes;
    std::optional<QString> subject;
    // What it was told.
    std::vector<client::FileUploadDescription> uploads;
    std::map<QString, qint64> rankings;

    QCoro::Task<std::optional<rest::DatasetRead>> dataset(QString uuid) override;
    QCoro::Task<std::optional<rest::FileRead>> fileVersion(QString fileUuid, qint64 versionId) override;
    // Writes the link's bytes to `path`; an unknown link or a length other than `expectedSize` fails (the
    // latter with client::ChecksumException), leaving nothing at `path`.
    QCoro::Task<> fetchSignedLink(QUrl link, QString path, qint64 expectedSize, QString fileName,
                                  client::ReceiveProgress onProgress) override;
    QCoro::Task<QString> upload(client::FileUploadDescription file, QString localPath) override;
    QCoro::Task<std::vector<rest::DatasetRead>> search(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                       std::optional<qint64> offset) override;
    QCoro::Task<> setDatasetRanking(QString uuid, qint64 ranking) override;
    QCoro::Task<> setFileRanking(QString fileUuid, qint64 versionId, qint64 ranking) override;
    QCoro::Task<std::optional<rest::ScopeReadV3>> scope(QString uuid) override;
    std::optional<QString> signedInSubject() const override { return subject; }

private:
    FakeSchedule& schedule_;
};

class FakeMirror final : public browser::MirrorSide {
public:
    explicit FakeMirror(FakeSchedule& schedule) : schedule_(schedule) {}

    // The stored datasets by uuid, with their scope, file rows and attributes.
    std::map<QString, localdb::DatasetScopeFileAttr> bundles;

    QCoro::Task<std::optional<localdb::DatasetScopeFileAttr>> datasetBundle(QString uuid, qint64 minRanking) override;
    // Stores the record as the local database would (ids given here, file rows unavailable and not
    // synchronised, under the data folder's paths).
    QCoro::Task<localdb::DatasetScopeFileAttr> addServerDataset(rest::DatasetRead record) override;
    QCoro::Task<> insertFiles(std::vector<localdb::FilesCompanion> rows) override;
    QCoro::Task<> insertFile(localdb::FilesCompanion row) override;
    QCoro::Task<std::optional<localdb::File>> fileRow(QString fileUuid, qint64 versionId) override;
    QCoro::Task<> markComplete(QString fileUuid, qint64 versionId) override;
    // Every stored dataset collected at or after `from`, newest first, as they stood when asked.
    QCoro::Task<std::vector<browser::DatasetDBPtr>> page(std::optional<QDateTime> from, qint64 limit,
                                                         qint64 offset) override;
    QCoro::Task<> setDatasetRanking(QString uuid, qint64 ranking) override;
    QCoro::Task<> setFileRanking(QString fileUuid, qint64 versionId, qint64 ranking) override;

    // The stored row of a version, if any.
    localdb::File* row(const QString& fileUuid, qint64 versionId);

private:
    void addRow(const localdb::FilesCompanion& row);

    FakeSchedule& schedule_;
    qint64 nextId_ = 100;
};

// A schedule on its own fake clock, both sides over it and a repository over both.
struct FakeSides {
    FakeClock clock;
    FakeSchedule schedule{clock};
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>(schedule);
    std::shared_ptr<FakeMirror> mirror = std::make_shared<FakeMirror>(schedule);
    std::shared_ptr<browser::DatasetRepository> repository;

    FakeSides();
};

}  // namespace sondrix::testing
