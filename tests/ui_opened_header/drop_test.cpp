// Files dropped onto a dataset: which panel takes part in a drag, the spacing of the uploads, the refresh and
// the selection after them, and one upload against the stand-in server with its local fallback.
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "browser/local_remote_queries.h"
#include "client/file_uploader.h"
#include "opened_fixtures.h"
#include "support/app_services.h"
#include "ui/opened/drop/dataset_drop_target.h"

namespace sondrix::browser::testing {
namespace {

using ui::opened::DatasetDropTarget;

// The caller owns the returned object. The paths become local file URLs, the form in which a drag
// hands over files.
QMimeData* filesMime(const QStringList& paths)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const auto& p : paths) {
        urls << QUrl::fromLocalFile(p);
    }
    mime->setUrls(urls);
    return mime;
}

// The event is delivered before sendEvent returns, so the data can be freed at the end and the
// receiver may not keep the pointer. Types other than leave and drop are sent as a drag enter, and
// for a leave the paths are ignored.
void sendDrag(QWidget* target, QEvent::Type type, const QStringList& paths)
{
    std::unique_ptr<QMimeData> mime(filesMime(paths));
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent e;
        QApplication::sendEvent(target, &e);
    } else if (type == QEvent::Drop) {
        QDropEvent e(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    } else {
        QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
}

// Replaces the upload and both refreshes by steps that write to one log. Since they share it, the
// order of its entries shows how the steps follow one another.
class DropTest : public OpenedDatasetTest {
protected:
    // Uploads that take a while and note when they start and end.
    DatasetDropTarget* target(QWidget* area, DatasetDBPtr d, bool* onScreen)
    {
        // The area is the parent and so owns the target; tests keep a plain pointer to it.
        auto* t = new DatasetDropTarget(sondrix::testing::processWideServices(), std::move(d), area);
        // The flag is read through its pointer at each call, so a test can change the answer after
        // the target is made.
        t->setOnScreen([onScreen] { return *onScreen; });
        t->setUploader([this](std::shared_ptr<FileDB> file, QString path) -> QCoro::Task<QString> {
            events << QStringLiteral("start ") + QFileInfo(path).fileName();
            starts << clock.elapsed();
            // The wait suspends the coroutine instead of blocking, so another upload can start
            // before this one ends.
            co_await QCoro::sleepFor(std::chrono::milliseconds(40));
            events << QStringLiteral("end ") + QFileInfo(path).fileName();
            // What the remote refresh would bring: the uploaded version in the dataset.
            if (auto ds = file->dataset.lock()) {
                // A file refers to its dataset weakly, hence the lock above. The file is added
                // here because the fake refreshes bring nothing, and the target can then find the
                // uploaded file in the dataset.
                ds->files.push_back(file);
            }
            const QString uuid = file->uuid;
            co_return uuid;
        });
        t->setRefreshers(
            [this]() -> QCoro::Task<> {
                events << QStringLiteral("local refresh");
                co_return;
            },
            [this]() -> QCoro::Task<> {
                events << QStringLiteral("remote refresh");
                co_return;
            });
        return t;
    }

    QStringList events;
    QList<qint64> starts;
    QElapsedTimer clock;
    QWidget window;
};

TEST_F(DropTest, UploadsStartApartAndTheLastFileIsShownAfterTheRefreshes)
{
    auto d = storedDataset();
    bool onScreen = true;
    auto* t = target(&window, d, &onScreen);
    std::shared_ptr<FileDB> shown;
    // The signal goes into the same log as the uploads and refreshes, so its place after them can
    // be checked.
    QObject::connect(t, &DatasetDropTarget::fileToPlot, [&](std::shared_ptr<FileDB> f) {
        events << QStringLiteral("show ") + f->filename;
        shown = std::move(f);
    });
    // The third path is never written, so it names a file that cannot be read.
    const QStringList paths = {writeSource(QStringLiteral("a.txt"), "a"), writeSource(QStringLiteral("b.txt"), "b"),
                               sources.filePath(QStringLiteral("missing.txt")),
                               writeSource(QStringLiteral("c.txt"), "c")};
    // The start times in the log are counted from here.
    clock.start();
    // The task runs through the uploads, the refreshes and the final signal, so the log is
    // complete when this returns.
    run(t->uploadFilesToDataset(paths));

    ASSERT_EQ(starts.size(), 3) << events.join(QLatin1Char(',')).toStdString();
    // Each start waits for the spacing; the file that cannot be read is skipped but keeps its slot.
    EXPECT_GE(starts[1] - starts[0], DatasetDropTarget::uploadSpacingMs - 2);
    // With a spacing of s the slots lie at 0, s, 2s and 3s. The missing file takes 2s, so b and c
    // start two spacings apart. The 2 ms allow for rounding in the clock.
    EXPECT_GE(starts[2] - starts[1], 2 * DatasetDropTarget::uploadSpacingMs - 2);
    const QStringList tail = events.mid(events.size() - 3);
    EXPECT_EQ(tail, (QStringList{"local refresh", "remote refresh", "show c.txt"}));
    // Three starts, three ends, two refreshes and one show make nine entries, and the end of c is
    // at index 5. The refreshes thus wait for the last upload.
    EXPECT_EQ(events.indexOf(QStringLiteral("end c.txt")), events.size() - 4);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->filename, QStringLiteral("c.txt"));
    EXPECT_EQ(shown->fileGenerator, QStringLiteral("sondrix"));

    events.clear();
    // An empty drop causes no refresh and no selection.
    run(t->uploadFilesToDataset({}));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(DropTest, OnlyThePanelOnScreenTakesPartInADrag)
{
    // The live panel and an ordinary one cover the same area; the live tab is shown.
    QWidget liveArea(&window);
    QWidget ordinaryArea(&window);
    liveArea.resize(640, 240);
    QLabel files(QStringLiteral("data.h5\nnotes.txt\nimage.png"), &liveArea);
    files.setGeometry(20, 20, 300, 200);
    window.show();
    bool liveShown = true;
    bool ordinaryShown = false;
    auto* live = target(&liveArea, storedDataset("live one"), &liveShown);
    auto* ordinary = target(&ordinaryArea, DatasetDB::fromRemoteDataset(record({.uuid = uid(2)})), &ordinaryShown);
    const QStringList paths = {writeSource(QStringLiteral("a.txt"), "a")};

    // The events go to the area and not to the target, which therefore has to watch its area. This
    // first one must be ignored, as the ordinary panel is not on screen.
    sendDrag(&ordinaryArea, QEvent::DragEnter, paths);
    EXPECT_FALSE(ordinary->isDragging());
    sendDrag(&liveArea, QEvent::DragEnter, paths);
    EXPECT_TRUE(live->isDragging());
    ASSERT_NE(live->overlay(), nullptr);
    EXPECT_EQ(live->overlay()->text(), QStringLiteral("Drop files here to add them to this dataset (live one)"));
    EXPECT_TRUE(live->overlay()->isVisible());
    // When the variable is set, a picture of the overlay is saved to that folder; otherwise this
    // does nothing.
    if (const QString dir = qEnvironmentVariable("SONDRIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        live->overlay()->grab().save(QDir(dir).filePath(QStringLiteral("drop_overlay.png")));
    }
    sendDrag(&liveArea, QEvent::DragLeave, {});
    EXPECT_FALSE(live->isDragging());
    EXPECT_FALSE(live->overlay()->isVisible());

    // The leave above ended the first drag, so a new one is begun before the drops.
    sendDrag(&liveArea, QEvent::DragEnter, paths);
    // This drop is sent first and must start nothing. Both drops carry the same file, so a second
    // upload would show as a count of two below.
    sendDrag(&ordinaryArea, QEvent::Drop, paths);
    sendDrag(&liveArea, QEvent::Drop, paths);
    EXPECT_FALSE(live->isDragging()) << "a drop ends the drag first";
    // The drop handler returns before the upload is done. The remote refresh is the last step
    // written to the log, so once it is there the upload is over.
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("remote refresh")); }));
    EXPECT_EQ(events.count(QStringLiteral("start a.txt")), 1);
}

// Sends uploads to the test server with a short pause between retries. The upload settings are
// shared by the whole process, so they are saved before the change and put back after each test.
class DropUploadTest : public OpenedDatasetTest {
protected:
    void SetUp() override
    {
        OpenedDatasetTest::SetUp();
        withServer();
        saved_ = client::uploadSettings();
        client::uploadSettings().retryPause = std::chrono::milliseconds(10);
    }
    void TearDown() override
    {
        // The settings are restored before the base class takes its own setup down, in the reverse
        // order of SetUp.
        client::uploadSettings() = saved_;
        OpenedDatasetTest::TearDown();
    }

private:
    client::UploadSettings saved_;
};

TEST_F(DropUploadTest, AFailedUploadIsKeptLocallyAsUnsynchronised)
{
    const auto d = run(getDatasetDBFromUuid(seed::kCooldown1));
    const QString uploaded = writeSource(QStringLiteral("up.txt"), "up");
    const QString kept = writeSource(QStringLiteral("kept.txt"), "kept");

    // The file gets its uuid before the upload, and a successful upload returns that same uuid.
    const auto first = DatasetUtils::ioFile2FileDB(QFileInfo(uploaded), d);
    EXPECT_EQ(run(DatasetDropTarget::uploadSingleFile(sondrix::testing::processWideServices(), first, uploaded)),
              first->uuid);

    // The bytes never arrive, or the server does not accept the confirmation that they did.
    const struct {
        const char* name;
        QString file;
        QByteArray method;
        QString path;
        // The second case answers with status 200 and an empty object. A good status alone must
        // not count as a confirmation.
        int status;
        // The PUT has to fail three times in a row, because a retry that got through would make
        // the upload succeed. The confirmation is refused once.
        int times;
    } failures[] = {
        {"put fails", QStringLiteral("kept.txt"), "PUT", QStringLiteral("/storage/*"), 500, 3},
        {"validation not accepted", QStringLiteral("unconfirmed.txt"), "POST",
         QStringLiteral("/api/v2/file/validate_upload/single_part/"), 200, 1},
    };
    std::optional<localdb::DatasetScopeFileAttr> stored;
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        const QString source = writeSource(c.file, c.name);
        server().faults().failNext(c.method, c.path, c.status, "{}", c.times);
        const auto failed = DatasetUtils::ioFile2FileDB(QFileInfo(source), d);
        // The uuid is returned even though the server does not have the file, because the file is
        // kept locally. The return value alone does not tell the two outcomes apart; the log and
        // the stored flag do.
        EXPECT_EQ(run(DatasetDropTarget::uploadSingleFile(sondrix::testing::processWideServices(), failed, source)),
                  failed->uuid);
        EXPECT_TRUE(appLog().contains(QStringLiteral("Remote upload failed for ") + c.file +
                                      QStringLiteral(", persisting locally as unsynchronized: ")));
        // The store is read again in each round, and the last result is used once more after the
        // loop.
        stored = run(db().getDatasetsLocalFromUuid(seed::kCooldown1, -1));
        ASSERT_TRUE(stored);
        const auto local = std::find_if(stored->files.begin(), stored->files.end(),
                                        [&](const localdb::File& f) { return f.uuid == failed->uuid; });
        ASSERT_NE(local, stored->files.end());
        // The cleared flag marks the file as one the server does not have yet.
        EXPECT_FALSE(local->synchronized);
    }
    // The uploaded file is on the server, not stored locally until a refresh brings it.
    EXPECT_TRUE(std::none_of(stored->files.begin(), stored->files.end(),
                             [&](const localdb::File& f) { return f.uuid == first->uuid; }));
    // The refresh brings the first file back from the server, which shows that its upload was
    // completed there.
    run(d->updateRemoteDs());
    EXPECT_TRUE(std::any_of(d->files.begin(), d->files.end(), [&](const auto& f) { return f->uuid == first->uuid; }));
}

}  // namespace
}  // namespace sondrix::browser::testing
