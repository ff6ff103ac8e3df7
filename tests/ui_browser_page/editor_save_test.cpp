// The editor's save on both sides against the stand-in server and the local database: what is written
// where, what the user is told, and that a create tried again never reaches the server twice.
#include "browser/local_remote_queries.h"
#include "page_fixture.h"
#include "support/app_services.h"
#include "ui/dataset_actions/dataset_editor_controller.h"

namespace sondrix::ui::browserpage::testing {
namespace {

using sondrix::browser::LocalDbManager;
using sondrix::browser::testing::uid;

// The fault rules and the request counts share this path, so a fault is set on the same endpoint
// that is counted.
const QByteArray kDatasetPath = "/api/v2/dataset/";

// The tests drive the controller without a dialog and then look at three places: the SaveOutcome,
// the server's state and the local row.
class EditorSaveTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        withServer();
        selectLabScope();
        // Cleared last, so that the requests made while selecting the scope do not enter the
        // counts.
        server().requestLog().clear();
    }
    // A new dataset as the browser page hands it to the editor.
    static DatasetDBPtr fresh(int n)
    {
        auto d = std::make_shared<DatasetDB>();
        d->uuid = uid(n, 0xc);
        // Matches the scope selected in SetUp, which gives the form its "sample" and "setup" rows.
        d->scopeUuid = seed::kLabScope;
        d->collected = rest::UtcDateTime::nowUtc();
        // All three times come from one reading of the clock, so the record is never modified
        // before it was created.
        d->created = d->modified = d->collected.toLocalTime();
        d->name = QStringLiteral("New Dataset");
        d->creator = seed::kAdmin;
        d->description = QString();
        return d;
    }
    // Fills the form but leaves the required "setup" row empty, so that each create also covers a
    // required key without a value.
    static void fill(DatasetEditorController& c)
    {
        c.setName(QStringLiteral("Cooldown 9"));
        c.setDescription(QStringLiteral("base plate"));
        c.addKeyword();
        c.setTag(0, QStringLiteral("mK"));
        c.addKeyword();  // empty: not saved
        // The row is looked up by key because its position depends on how the form was built.
        // Without a "sample" row the index would equal the row count, so the lab scope must be
        // selected before the controller exists. The iterators come from separate calls, which
        // works only while attributes() returns the same container each time.
        const int sample = int(std::find_if(c.attributes().begin(), c.attributes().end(),
                                            [](const auto& p) { return p.first == QStringLiteral("sample"); }) -
                               c.attributes().begin());
        c.setValue(sample, QStringLiteral("S1"));
    }
    // Empty when the local database has no such row, which the tests use to prove that nothing was
    // written there.
    std::optional<localdb::DatasetScopeFileAttr> localRow(const QString& uuid)
    {
        return run(LocalDbManager::instance().getDatasetsLocalFromUuid(uuid, -1));
    }
    // Reads the server's state directly instead of sending a request, so it leaves the request log
    // alone. The result is null for an unknown dataset.
    const devserver::Dataset* serverRow(const QString& uuid) { return server().state().dataset(uuid); }
};

TEST_F(EditorSaveTest, CreateWritesBothSidesWithTheFormsValues)
{
    const auto dataset = fresh(1);
    DatasetEditorController c(sondrix::testing::processWideServices(), dataset, true);
    fill(c);
    // In the outcome, callSaved says a save took place that the caller should act on, close that
    // the dialog may go, and snackBar carries a message when the user must be told something.
    const SaveOutcome out = run(c.save());
    EXPECT_TRUE(out.callSaved);
    EXPECT_TRUE(out.close);
    EXPECT_FALSE(out.snackBar);

    const auto* remote = serverRow(dataset->uuid);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->name, QStringLiteral("Cooldown 9"));
    EXPECT_EQ(remote->keywords, QStringList{QStringLiteral("mK")});
    ASSERT_TRUE(remote->attributes);
    // "setup" stayed empty: it is not saved, and the save is not refused for it.
    EXPECT_EQ(*remote->attributes, (devserver::TextPairs{{QStringLiteral("sample"), QStringLiteral("S1")}}));

    const auto local = localRow(dataset->uuid);
    ASSERT_TRUE(local);
    // The flag is set because the server create went through as well; the next test covers the
    // opposite.
    EXPECT_TRUE(local->dataset.synchronized);
    EXPECT_EQ(local->dataset.name, QStringLiteral("Cooldown 9"));
    EXPECT_EQ(local->dataset.description, std::optional<QString>(QStringLiteral("base plate")));
    EXPECT_EQ(local->dataset.keywords, QStringList{QStringLiteral("mK")});
    ASSERT_NE(local->datasetAttrs.find(QStringLiteral("sample")), nullptr);
    // The count proves that the empty "setup" is left out locally too, not just on the server.
    EXPECT_EQ(local->datasetAttrs.size(), 1u);
}

// A create with a failing server still counts as saved, because the local row holds the user's
// input.
TEST_F(EditorSaveTest, FailedServerCreateKeepsTheLocalRowUnsynchronisedAndTellsTheUser)
{
    // The fault must be in place before the save starts. It hits one matching request and is then
    // used up.
    server().faults().failNext("POST", QString::fromLatin1(kDatasetPath), 500, R"({"detail":"store down"})");
    const auto dataset = fresh(2);
    DatasetEditorController c(sondrix::testing::processWideServices(), dataset, true);
    fill(c);
    const SaveOutcome out = run(c.save());
    EXPECT_TRUE(out.callSaved);
    EXPECT_TRUE(out.close);
    ASSERT_TRUE(out.snackBar);
    // Just the fixed opening is compared, since the error text that follows depends on the
    // failure.
    EXPECT_TRUE(out.snackBar->startsWith(QStringLiteral("Dataset saved locally, but the server update failed. ")))
        << out.snackBar->toStdString();
    EXPECT_EQ(requests(kDatasetPath, "PATCH"), 0);  // no update of a record that is not there
    EXPECT_FALSE(serverRow(dataset->uuid));
    const auto local = localRow(dataset->uuid);
    ASSERT_TRUE(local);
    // The cleared flag is what marks this row as not yet on the server.
    EXPECT_FALSE(local->dataset.synchronized);
    EXPECT_EQ(local->dataset.name, QStringLiteral("Cooldown 9"));
}

// The two halves of a create can fail separately. Here the server half succeeds first, so the
// retry must do the local half without a second POST.
TEST_F(EditorSaveTest, SaveTriedAgainAfterALocalFailureDoesNotCreateOnTheServerTwice)
{
    const auto dataset = fresh(3);
    DatasetEditorController c(sondrix::testing::processWideServices(), dataset, true);
    fill(c);
    // The local create needs the scope's record; without it the local step fails after the server create.
    const auto scope = selectedScope();
    selectedScope().reset();
    SaveOutcome out = run(c.save());
    EXPECT_FALSE(out.callSaved);
    EXPECT_FALSE(out.close);
    // This must be false again after a failure, or the retry would be ignored as a save made while
    // another one runs.
    EXPECT_FALSE(c.saving());
    EXPECT_EQ(c.errorMessage(), std::optional<QString>(QStringLiteral("Could not save the dataset locally.")));
    EXPECT_TRUE(appLog().contains(QStringLiteral("Error saving dataset locally: ")));
    EXPECT_EQ(requests(kDatasetPath, "POST"), 1);
    ASSERT_TRUE(serverRow(dataset->uuid));

    selectedScope() = scope;
    // The same controller is used again on purpose, as the retry has to build on what its first
    // attempt achieved.
    out = run(c.save());
    EXPECT_TRUE(out.callSaved);
    EXPECT_TRUE(out.close);
    EXPECT_FALSE(out.snackBar) << out.snackBar.value_or(QString()).toStdString();
    // The log is not cleared between the attempts, so 1 is the total over both saves.
    EXPECT_EQ(requests(kDatasetPath, "POST"), 1);
    EXPECT_EQ(serverRow(dataset->uuid)->name, QStringLiteral("Cooldown 9"));
    const auto local = localRow(dataset->uuid);
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->dataset.synchronized);  // the server does have it
}

// The blocks run in order on one seeded record and depend on each other: the first leaves the
// server's name alone, the second makes it "Renamed", and the third expects that name to survive a
// failed update.
TEST_F(EditorSaveTest, EditOutcomesByWhereTheDatasetLives)
{
    // A server-only dataset of the seeded world, and the same stored locally.
    const auto remoteOnly = run(sondrix::browser::getDatasetDBFromUuid(seed::kCooldown1));
    // Checks the starting point: with a local copy already there, the first two blocks would take
    // the path meant for the third.
    ASSERT_TRUE(remoteOnly && remoteOnly->remoteDataset && !remoteOnly->localDataset);

    {  // server-only, update fails: nothing written, the dialog stays with the server's message
        server().faults().failNext("PATCH", QString::fromLatin1(kDatasetPath), 500, R"({"detail":"no"})");
        DatasetEditorController c(sondrix::testing::processWideServices(), remoteOnly, false);
        c.setName(QStringLiteral("Renamed"));
        const SaveOutcome out = run(c.save());
        EXPECT_FALSE(out.callSaved);
        EXPECT_FALSE(out.close);
        // When the dialog stays open the message belongs to the form, so it is read from the
        // controller and not from the outcome's snackBar.
        ASSERT_TRUE(c.errorMessage());
        EXPECT_FALSE(c.errorMessage()->isEmpty());
        EXPECT_NE(serverRow(seed::kCooldown1)->name, QStringLiteral("Renamed"));
        EXPECT_FALSE(localRow(seed::kCooldown1));
    }
    {  // server-only, update succeeds: closed, the server has it
        // The earlier fault is spent, so this PATCH goes through with nothing to reset.
        DatasetEditorController c(sondrix::testing::processWideServices(), remoteOnly, false);
        c.setName(QStringLiteral("Renamed"));
        const SaveOutcome out = run(c.save());
        EXPECT_TRUE(out.callSaved && out.close && !out.snackBar);
        EXPECT_EQ(serverRow(seed::kCooldown1)->name, QStringLiteral("Renamed"));
        EXPECT_FALSE(localRow(seed::kCooldown1));
    }
    run(LocalDbManager::instance().addRemoteDataset(*remoteOnly->remoteDataset));
    // Fetched again because remoteOnly was read before the local row existed and has no
    // localDataset, so a form over it would not stand for a dataset stored locally.
    const auto both = run(sondrix::browser::getDatasetDBFromUuid(seed::kCooldown1));
    ASSERT_TRUE(both && both->localDataset);
    {  // stored locally, update fails: the local row is updated, the user told, the dialog closed
        server().faults().failNext("PATCH", QString::fromLatin1(kDatasetPath), 500, R"({"detail":"no"})");
        DatasetEditorController c(sondrix::testing::processWideServices(), both, false);
        c.setName(QStringLiteral("Local name"));
        const SaveOutcome out = run(c.save());
        EXPECT_TRUE(out.callSaved);
        EXPECT_TRUE(out.close);
        ASSERT_TRUE(out.snackBar);
        // The two sides now differ on purpose: the local row keeps the user's edit while the
        // server still has the name from the second block.
        EXPECT_EQ(localRow(seed::kCooldown1)->dataset.name, QStringLiteral("Local name"));
        EXPECT_EQ(serverRow(seed::kCooldown1)->name, QStringLiteral("Renamed"));
    }
}

TEST_F(EditorSaveTest, ASecondSaveWhileOneRunsIsIgnored)
{
    const auto remote = run(sondrix::browser::getDatasetDBFromUuid(seed::kCooldown1));
    ASSERT_TRUE(remote);
    server().requestLog().clear();
    // The delay keeps the first save waiting for its answer long enough for the second call to
    // arrive in between.
    server().faults().delayNext("PATCH", QString::fromLatin1(kDatasetPath), std::chrono::milliseconds(200));
    DatasetEditorController c(sondrix::testing::processWideServices(), remote, false);
    // save() starts working when called, not when its result is awaited, so saving() is true on
    // the next line. The task is kept in a variable so that it can be awaited later.
    auto first = c.save();
    EXPECT_TRUE(c.saving());
    // The second call ends with ignored set instead of queueing up behind the first.
    const SaveOutcome second = run(c.save());
    EXPECT_TRUE(second.ignored);
    const SaveOutcome out = run(std::move(first));
    EXPECT_TRUE(out.close);
    // Counts both calls together: the ignored one sent nothing.
    EXPECT_EQ(requests(kDatasetPath, "PATCH"), 1);
}

}  // namespace
}  // namespace sondrix::ui::browserpage::testing
