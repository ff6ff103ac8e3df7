// A version's contents onto the disk over faked sides: which calls the download makes and in which order
// (fresh record, signed link, mark complete, re-read of the row), the retries on a digest mismatch, expired
// links, one download per version, and a store that answers late (on the fake clock).
#include <QFileInfo>

#include "browser/fake_sides_fixture.h"
#include "browser/file_upload.h"
#include "browser/remote_local_mapping.h"
#include "client/app_exception.h"

namespace sondrix::browser::testing {
namespace {

using namespace std::chrono_literals;

// Shared by this suite: one file uuid and the key of its version 1. The tests here work with
// version 1 only, so one key is enough for the expected call lists.
const QString kFile = uid(1, 2);
const QString kKey = FileDB::versionKeyOf(kFile, 1);
// The two links get different contents in the table test, so the bytes found on disk show which
// link the download used.
const QString kLink = QStringLiteral("https://store.test/first");
const QString kFreshLink = QStringLiteral("https://store.test/fresh");

// The three ways a request can end: a path, an empty optional without an exception, or an
// exception.
enum class Outcome { file, none, fails };

// One row sets the stored record, the server's answers and the number of digest failures, then
// names the exact calls and the outcome. The name becomes the test's suffix, so it must be a valid
// identifier.
struct DownloadCase {
    const char* name;
    const char* status;
    qint64 validFor;  // seconds after now; negative: expired
    // The server's current record, when the download asks for one.
    std::optional<const char*> freshStatus;
    bool refreshFails;
    // Failing replies queued ahead of the good one. With 2 the third fetch succeeds; with 3 the
    // download gives up and no fourth fetch appears in the calls.
    int digestFailures;
    QStringList calls;  // K: the version key, L: the first link, F: the fresh link
    Outcome outcome;
};

class RepositoryDownload : public FakeSidesTest, public ::testing::WithParamInterface<DownloadCase> {};
class RepositoryDownloadFlow : public FakeSidesTest {};

// Turns the short call lists into what the recorder holds. The leading space is part of each
// pattern, so only an argument is replaced: in "server.fetchSignedLink L" the capital L inside the
// operation name stays.
QStringList expand(QStringList calls)
{
    for (QString& c : calls) {
        c.replace(QStringLiteral(" K"), QLatin1Char(' ') + kKey)
            .replace(QStringLiteral(" L"), QLatin1Char(' ') + kLink)
            .replace(QStringLiteral(" F"), QLatin1Char(' ') + kFreshLink);
    }
    return calls;
}

// Sets up both sides from the row, runs one download, then checks the calls, the mirror's row, the
// view and the disk against the same row.
TEST_P(RepositoryDownload, CallsTheSidesInOrderAndMarksCompleteOnlyAfterTheCheck)
{
    const DownloadCase& c = GetParam();
    // Storing the view first gives the version a local row and a path. The expiry is counted on
    // the fake clock, so -1 has already run out when the download starts.
    const auto view =
        storedView(datasetWith(uid(1), {signedVersion(kFile, 1, kLink, clockSeconds(c.validFor), c.status)}));
    sides.server->linkContents[kLink] = "first";
    sides.server->linkContents[kFreshLink] = "fresh";
    // Without a fresh status the server has no record under this key, which is how the "gone" case
    // comes about.
    if (c.freshStatus) {
        sides.server->fileVersions.emplace(kKey,
                                           signedVersion(kFile, 1, kFreshLink, clockSeconds(3600), *c.freshStatus));
    }
    if (c.refreshFails) {
        sides.schedule.script(QStringLiteral("server.fileVersion"), FakeReply::fails("server unreachable"));
    }
    // Each call queues one failing reply, used up by one fetch. After two of them the third fetch
    // falls through to the link's contents.
    for (int i = 0; i < c.digestFailures; ++i) {
        sides.schedule.script(QStringLiteral("server.fetchSignedLink"),
                              FakeReply::fails(std::make_exception_ptr(client::ChecksumException(
                                  QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("f.h5")))));
    }
    ASSERT_EQ(view->files.size(), 1u);
    const auto file = view->files.front();
    const QString path = file->localFile->localPath.value();
    // Taken after the set-up, so that the calls made while storing the view do not count.
    const auto before = mark();

    std::optional<QString> got;
    bool failed = false;
    // A thrown error and an empty result must stay apart: both leave got empty, and only the
    // failed flag separates Outcome::fails from Outcome::none.
    try {
        got = run(file->getFileFromDisk());
    } catch (...) {
        failed = true;
    }

    EXPECT_EQ(callsSince(before), expand(c.calls));
    EXPECT_EQ(failed, c.outcome == Outcome::fails);
    // The row may be complete only if the bytes arrived and passed the digest check. A row marked
    // early would claim a file that is not on the disk.
    const bool complete = sides.mirror->row(kFile, 1)->status == localdb::FileStatus::complete;
    EXPECT_EQ(complete, c.outcome == Outcome::file);
    if (c.outcome == Outcome::file) {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, path);
        // In the rows that end with a file, a fresh status means the first link was not usable, so
        // the contents must be those of the renewed link.
        EXPECT_EQ(contentsOf(path), c.freshStatus ? QByteArray("fresh") : QByteArray("first"));
        // The caller's view must follow the row too, without a separate refresh; the last call in
        // the list, the re-read of the row, precedes this.
        EXPECT_EQ(file->localFile->status, localdb::FileStatus::complete);
    } else {
        EXPECT_FALSE(got.has_value());
        // Neither a refused nor a failed download may leave a file at the final path.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// An expired link that cannot be renewed gives no path and no error, while a version that stays
// pending raises one. The last two rows have a link valid for another 3600 seconds and still ask
// the server, so the pending status alone is enough to need a fresh record.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepositoryDownload,
    ::testing::Values(
        DownloadCase{"Valid",
                     "secured",
                     3600,
                     {},
                     false,
                     0,
                     {"server.fetchSignedLink L", "mirror.markComplete K", "mirror.fileRow K"},
                     Outcome::file},
        DownloadCase{"TwoDigestMismatches",
                     "secured",
                     3600,
                     {},
                     false,
                     2,
                     {"server.fetchSignedLink L", "server.fetchSignedLink L", "server.fetchSignedLink L",
                      "mirror.markComplete K", "mirror.fileRow K"},
                     Outcome::file},
        DownloadCase{"ThreeDigestMismatches",
                     "secured",
                     3600,
                     {},
                     false,
                     3,
                     {"server.fetchSignedLink L", "server.fetchSignedLink L", "server.fetchSignedLink L"},
                     Outcome::fails},
        DownloadCase{"ExpiredAndRenewed",
                     "secured",
                     -1,
                     "secured",
                     false,
                     0,
                     {"server.fileVersion K", "server.fetchSignedLink F", "mirror.markComplete K", "mirror.fileRow K"},
                     Outcome::file},
        DownloadCase{"ExpiredAndGone", "secured", -1, {}, false, 0, {"server.fileVersion K"}, Outcome::none},
        DownloadCase{"ExpiredAndServerAway", "secured", -1, {}, true, 0, {"server.fileVersion K"}, Outcome::none},
        DownloadCase{"PendingThenSecured",
                     "pending",
                     -1,
                     "secured",
                     false,
                     0,
                     {"server.fileVersion K", "server.fetchSignedLink F", "mirror.markComplete K", "mirror.fileRow K"},
                     Outcome::file},
        DownloadCase{"StillPending", "pending", 3600, "pending", false, 0, {"server.fileVersion K"}, Outcome::fails},
        DownloadCase{"PendingAndServerAway", "pending", 3600, {}, true, 0, {"server.fileVersion K"}, Outcome::fails}),
    [](const auto& p) { return std::string(p.param.name); });

// Counts the request as done when it ends, whether it gave a path or failed.
QCoro::Task<> fetchInto(std::shared_ptr<FileDB> file, std::optional<QString>* out, int* done)
{
    // The file is held by value across the suspension, but out and done point into the test body
    // and must outlive the task. An error is reported here and not rethrown, so the counter below
    // is still reached.
    try {
        *out = co_await file->getFileFromDisk();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    ++*done;
}

// Two separate views of one record ask for the same version while the fetch is held open, so the
// second request has to join the first.
TEST_F(RepositoryDownloadFlow, TwoViewsOfOneVersionShareOneHeldDownload)
{
    const auto record = datasetWith(uid(1), {signedVersion(kFile, 1, kLink, clockSeconds(3600))});
    const auto first = storedView(record);
    const auto second = storedView(record);
    sides.server->linkContents[kLink] = "first";
    // The held reply keeps the first download unfinished until it is released; without it the
    // first could end before the second starts, and nothing would be shared.
    sides.schedule.script(QStringLiteral("server.fetchSignedLink"), FakeReply::held());

    std::optional<QString> a, b;
    int done = 0;
    // A task runs at once up to its first suspension, so both requests are under way when the next
    // checks run. The task objects are kept until the end of the test.
    auto ta = fetchInto(first->files.front(), &a, &done);
    auto tb = fetchInto(second->files.front(), &b, &done);
    EXPECT_EQ(sides.schedule.waiting(QStringLiteral("server.fetchSignedLink")), 1);
    EXPECT_EQ(downloadsInFlight(), 1);
    EXPECT_EQ(done, 0);

    ASSERT_TRUE(sides.schedule.release(QStringLiteral("server.fetchSignedLink")));
    // Both waiters have to resume, so the wait is for a count of 2 and not for the first result.
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_EQ(sides.schedule.callsOf(QStringLiteral("server.fetchSignedLink")).size(), 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // The second view only joined the download, yet its own local file must show the new status.
    EXPECT_EQ(second->files.front()->localFile->status, localdb::FileStatus::complete);
    // The entry for the version has to go once the download ends, or a later request would meet a
    // finished one.
    EXPECT_EQ(downloadsInFlight(), 0);
}

TEST_F(RepositoryDownloadFlow, ASlowStoreAnswersWhenTheClockReachesItsDelay)
{
    const auto view = storedView(datasetWith(uid(1), {signedVersion(kFile, 1, kLink, clockSeconds(3600))}));
    sides.server->linkContents[kLink] = "first";
    sides.schedule.script(QStringLiteral("server.fetchSignedLink"), FakeReply::after(10s));

    std::optional<QString> got;
    int done = 0;
    auto task = fetchInto(view->files.front(), &got, &done);
    // The delay is 10 seconds: after 9 nothing is done and the row is not marked, and the tenth
    // second lets the fetch answer. No real time is spent on the delay.
    sides.schedule.advance(9s);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(sides.schedule.callsOf(QStringLiteral("mirror.markComplete")).isEmpty());
    sides.schedule.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    EXPECT_TRUE(got.has_value());
}

// The row has to exist before the fetch, since the later mark-complete call works on it. Hence the
// insert and the read of the row come first in the list.
TEST_F(RepositoryDownloadFlow, AServerOnlyVersionGetsItsRowBeforeTheDownload)
{
    // The dataset itself is stored, with no versions, so only the version's row is lacking.
    const auto stored = storedView(datasetWith(uid(1), {}));
    // A version the mirror has not seen yet: its view has only the server record.
    const rest::FileRead version = signedVersion(kFile, 1, kLink, clockSeconds(3600));
    const auto file = FileDB::fromRemoteFile(version, stored);
    sides.server->linkContents[kLink] = "first";
    const auto before = mark();

    const auto got = run(file->getFileFromDisk());

    EXPECT_EQ(callsSince(before), expand({"mirror.insertFile K", "mirror.fileRow K", "server.fetchSignedLink L",
                                          "mirror.markComplete K", "mirror.fileRow K"}));
    ASSERT_TRUE(got.has_value());
    // The view started without a local path, so the one returned was chosen during the call and
    // has to lie under the data folder.
    EXPECT_TRUE(DatasetUtils::isUnderDataDir(*got));
    EXPECT_EQ(contentsOf(*got), "first");
}

// The version has no local row here. The upload finds its server through the dataset view it was
// built with, and sends that dataset's uuid along with the path.
TEST_F(RepositoryDownloadFlow, AnUploadGoesToTheServerOfTheVersionsRepository)
{
    const auto view = storedView(datasetWith(uid(1), {}));
    const rest::FileRead version = signedVersion(kFile, 1, kLink, clockSeconds(3600));
    const auto file = FileDB::fromRemoteFile(version, view);

    EXPECT_EQ(run(uploadFileFromFileDB(file, QStringLiteral("/tmp/x.h5"))), kFile);
    ASSERT_EQ(sides.server->uploads.size(), 1u);
    EXPECT_EQ(sides.server->uploads.front().datasetUuid, uid(1));
    EXPECT_EQ(sides.schedule.callsOf(QStringLiteral("server.upload")), QStringList{"server.upload /tmp/x.h5"});
}

}  // namespace
}  // namespace sondrix::browser::testing
