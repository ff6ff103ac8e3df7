/*
 * Drives a FileVisualizer from the delayed start of its download to the viewer or message it ends
 * with, while the test controls both time and the download. The fixture builds the view and
 * advances a fake clock by the fetch delay; the fetch coroutine then suspends on a signal until
 * the test sends a path, no file, or an exception. Tests therefore wait for the call count before
 * finishing a download, and for isFetching to turn false before looking at the result. Views made
 * within one test share the same fetch object and file record. The last test leaves the fixture
 * aside and checks opening files outside the program through a replaceable global opener.
 */
#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>

#include "client/app_exception.h"
#include "core/globals.h"
#include "plotlib/plot_environment/plot_source.h"
#include "support/fake_timers.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/viewers/file_visualizer.h"
#include "ui/viewers/json/json_explorer_widget.h"
#include "ui/viewers/link_opener.h"
#include "ui/viewers/text/markdown_viewer_widget.h"

using namespace sondrix;
using namespace sondrix::ui::viewers;
using sondrix::testing::waitUntil;

namespace {

// A download the test finishes by hand.
class ManualFetch : public QObject {
    Q_OBJECT
public:
    // Counts downloads started. It does not fall when one ends, so a test that makes another view
    // sets it back to 0 first.
    int calls = 0;
    // Counts downloads started but not yet ended, whatever their outcome.
    int pending = 0;
    // Callback of the latest download. It stays here after the view is gone, which lets a test
    // report progress late.
    browser::ReceiveProgressCallback progress;
    // An empty file with a null error means the download ended without a file, which the view
    // treats differently from an exception.
    void finish(std::optional<QString> file) { emit done(std::move(file), {}); }
    void fail(std::exception_ptr error) { emit done(std::nullopt, std::move(error)); }

    FileFetcher fetcher()
    {
        // The coroutine reads the captured pointer again after it resumes, so both this object and
        // the returned function object must stay alive until the task ends.
        return [this](browser::ReceiveProgressCallback onProgress) -> QCoro::Task<std::optional<QString>> {
            ++calls;
            ++pending;
            progress = std::move(onProgress);
            // The signal is not stored: a finish or fail emitted before this point is lost, which
            // is why tests first wait for the call count. One emission wakes every download
            // waiting at that moment. The two signal arguments arrive as a tuple, file first and
            // error second.
            auto result = co_await qCoro(this, &ManualFetch::done);
            // Lowered before the rethrow, so a failed download also counts as ended.
            --pending;
            if (std::get<1>(result)) {
                std::rethrow_exception(std::get<1>(result));
            }
            co_return std::get<0>(result);
        };
    }

signals:
    void done(std::optional<QString> file, std::exception_ptr error);
};

// Plot backend that never offers a plot, in one of two ways: it throws, or it returns an empty
// list.
class NoPlots : public plotlib::PlotBackend {
public:
    explicit NoPlots(bool fail) : fail_(fail) {}
    QCoro::Task<std::vector<plotmodel::PlotState>> getRecommendedPlotStates() override
    {
        // The co_return below makes this a coroutine, so the exception is held in the task and
        // surfaces where the task is awaited, not at the call.
        if (fail_) {
            throw std::invalid_argument("not a netCDF4 file");
        }
        co_return std::vector<plotmodel::PlotState>{};
    }
    std::unique_ptr<plotlib::PlotSource> createSource(const plotmodel::PlotState& /*state*/) override { return {}; }

private:
    bool fail_;
};

class Visualizer : public ::testing::Test {
protected:
    // Both delays are taken from the class under test, so the timing checks follow if its
    // constants change.
    static constexpr std::chrono::milliseconds fetchDelay{FileVisualizer::kFetchDelayMs};
    static constexpr std::chrono::milliseconds progressDelay{FileVisualizer::kProgressDelayMs};

    Visualizer()
    {
        // The hyphen, markup, ampersand and line breaks in these fields are there for the title
        // test, which expects them removed, escaped or turned into breaks.
        dataset->uuid = QStringLiteral("1234-abcd");
        dataset->name = QStringLiteral("<b>Run</b>\nsecond & line");
        dataset->description = QStringLiteral("a\n<script>");
    }

    // Fills in the shared file record, then builds and shows a view whose download has become due.
    // Each call overwrites the type and name set by the one before. The download may not have
    // started on return, so callers wait for the call count to reach 1.
    std::unique_ptr<FileVisualizer> make(browser::FileDBType type, const QString& filename,
                                         ViewerFactories viewers = {}, bool engineFails = false)
    {
        file->type = type;
        file->filename = filename;
        file->uuid = QStringLiteral("f1");
        file->versionId = 3;
        VisualizerServices services;
        // Each view gets a fetcher bound to the same fetch object, so the test controls whichever
        // download is waiting.
        services.fetcher = [this](std::shared_ptr<browser::FileDB>) { return fetch.fetcher(); };
        // Captures the flag by value because the backend may be requested after this method has
        // returned.
        services.plotBackend = [engineFails](const plotlib::ExplorerFile&) {
            return std::make_unique<NoPlots>(engineFails);
        };
        auto view = std::make_unique<FileVisualizer>(file, dataset, nullptr, std::move(viewers), services);
        view->resize(500, 400);
        view->show();
        timers.advance(fetchDelay);  // the download starts after its short delay
        return view;
    }

    // Creates or overwrites a file in the temporary directory and returns its path. The QFile
    // closes when it goes out of scope, so the bytes are written out before the caller hands the
    // path to a view.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    // Declared first, so the fake clock exists before the other members and is destroyed after
    // them.
    sondrix::testing::FakeTimers timers;
    QTemporaryDir dir;
    ManualFetch fetch;
    std::shared_ptr<browser::FileDB> file = std::make_shared<browser::FileDB>();
    browser::DatasetDBPtr dataset = std::make_shared<browser::DatasetDB>();
};

TEST_F(Visualizer, AFetchWithoutAFileOffersARetryWithoutProgressDisplay)
{
    auto view = make(browser::FileDBType::TEXT, QStringLiteral("a.txt"));
    ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
    // Ending without a file is not an error: the view counts as finished, but shows a message and
    // a retry button in place of a viewer.
    fetch.finish(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
    ASSERT_TRUE(view->isFinished());
    EXPECT_EQ(view->message(),
              QStringLiteral("Could not retrive this file, it could still being uploaded. Please try again later."));
    EXPECT_EQ(view->retryButton()->text(), QStringLiteral("Try Again Now"));
    // Past the progress delay the finished fetch shows no progress.
    timers.advance(progressDelay);
    EXPECT_FALSE(view->isProgressShown());

    // The click changes the button at once, but the new download waits for the full fetch delay
    // again.
    view->retryButton()->click();
    EXPECT_EQ(view->retryButton()->text(), QStringLiteral("Retrying..."));
    EXPECT_FALSE(view->retryButton()->isEnabled());
    // Stops one millisecond short to show that the call count is still 1; the next millisecond
    // starts the second download.
    timers.advance(fetchDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(fetch.calls, 1);
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return fetch.calls == 2; }));
    // The second download is still running here, yet no progress appears: a retry stays without
    // it, unlike a first download.
    timers.advance(progressDelay);
    EXPECT_FALSE(view->isProgressShown());
    fetch.finish(writeFile(QStringLiteral("a.txt"), "hello\n"));
    ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
    EXPECT_EQ(view->viewerKind(), ViewerKind::Text);
    // After a successful retry the viewer replaces the page with the message.
    EXPECT_EQ(view->currentPage(), view->viewer());
}

TEST_F(Visualizer, ProgressShowsFromHalfASecondWhileTheDownloadRuns)
{
    auto view = make(browser::FileDBType::TEXT, QStringLiteral("a.txt"));
    ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
    // The progress delay runs from the creation of the view, not from the start of the download.
    // Creating the view already used up the fetch delay, so only the difference remains, and this
    // stops one millisecond before it.
    timers.advance(progressDelay - fetchDelay - std::chrono::milliseconds(1));
    EXPECT_FALSE(view->isProgressShown());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(view->isProgressShown());
    // Sizes are shown in units of 1024 * 1024 bytes, so 1048576 of 2097152 reads as 1.00 MB / 2.00
    // MB.
    fetch.progress(1024 * 1024, 2 * 1024 * 1024);
    EXPECT_EQ(view->progressText()->text(), QStringLiteral("1.00 MB / 2.00 MB"));
    // A reported total of 0 is kept as 1, so the total is not zero after such a report.
    fetch.progress(512, 0);
    EXPECT_EQ(view->totalBytes(), 1);
}

TEST_F(Visualizer, AQuickDownloadNeverShowsProgress)
{
    auto view = make(browser::FileDBType::TEXT, QStringLiteral("a.txt"));
    ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
    fetch.finish(writeFile(QStringLiteral("a.txt"), "x"));
    ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
    // The progress moment passes only after the download has ended, and must then have no effect.
    timers.advance(progressDelay);
    EXPECT_FALSE(view->isProgressShown());
}

TEST_F(Visualizer, FailuresShowTheirMessages)
{
    struct Case {
        std::exception_ptr error;
        const char* message;
    };
    // The status exception for a file still uploading has a message of its own. The runtime_error
    // gets the general one, and its own text, "socket closed", is not shown.
    const Case cases[] = {
        {std::make_exception_ptr(client::RemoteFileStatusException(QStringLiteral("uploading"))),
         "The file is still being uploaded to the server. Please try downloading again in a few moments."},
        {std::make_exception_ptr(std::runtime_error("socket closed")),
         "Error downloading the file. \nMake sure your internet connection is stable, your IP address is not blocked, "
         "or try again later."}};
    for (const Case& c : cases) {
        // Without this reset, the 1 left from the previous round would satisfy the wait below
        // before the new download had started, and the failure would be sent with nobody
        // listening.
        fetch.calls = 0;
        auto view = make(browser::FileDBType::TEXT, QStringLiteral("a.txt"));
        ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
        fetch.fail(c.error);
        ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
        EXPECT_EQ(view->message(), QString::fromUtf8(c.message));
        EXPECT_TRUE(view->retryButton()->isEnabled());
    }
}

TEST_F(Visualizer, AViewGoneBeforeTheDownloadEndsIsLeftAlone)
{
    auto view = make(browser::FileDBType::TEXT, QStringLiteral("a.txt"));
    ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
    // Destroys the view while its download is suspended. The late progress report and result that
    // follow must not touch it.
    view.reset();
    fetch.progress(10, 20);
    fetch.finish(writeFile(QStringLiteral("a.txt"), "x"));
    // The view can no longer be asked, so the fetch object tells when the coroutine has run to its
    // end.
    ASSERT_TRUE(waitUntil([&] { return fetch.pending == 0; }));
    // There is no value to compare: the test passes by getting here without a crash.
    SUCCEED();
}

TEST_F(Visualizer, TheChosenViewerShowsTheFile)
{
    {
        auto view = make(browser::FileDBType::TEXT, QStringLiteral("notes.md"));
        ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
        fetch.finish(writeFile(QStringLiteral("notes.md"), "# hi\n"));
        ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
        EXPECT_NE(qobject_cast<MarkdownViewerWidget*>(view->viewer()), nullptr);
    }
    {
        fetch.calls = 0;
        auto view = make(browser::FileDBType::UNKNOWN, QStringLiteral("README"));
        ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
        fetch.finish(writeFile(QStringLiteral("README"), "x"));
        ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
        // A file without a matching viewer is still downloaded, and the viewer is then a plain
        // label with advice.
        auto* label = qobject_cast<QLabel*>(view->viewer());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("This file type cannot be previewed: README.\nDouble-click to open it "
                                                "with the default application, or right-click to save a copy."));
    }
}

TEST_F(Visualizer, ExternalViewersComeFromTheirFactories)
{
    QString seenPath;
    ViewerFactories viewers;
    // The lambda refers to locals of this test, so seenPath is declared before the view that may
    // call it.
    viewers.html = [&](const QString& path, std::shared_ptr<browser::FileDB> f, browser::DatasetDBPtr d,
                       QWidget* parent) -> QWidget* {
        seenPath = path;
        EXPECT_EQ(f, file);
        EXPECT_EQ(d, dataset);
        // The label is given the parent it was passed, so Qt's parent ownership deletes it.
        return new QLabel(QStringLiteral("web view"), parent);
    };
    auto view = make(browser::FileDBType::UNKNOWN, QStringLiteral("page.html"), viewers);
    ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
    const QString path = writeFile(QStringLiteral("page.html"), "<p>x</p>");
    fetch.finish(path);
    ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
    EXPECT_EQ(seenPath, path);
    EXPECT_EQ(qobject_cast<QLabel*>(view->viewer())->text(), QStringLiteral("web view"));

    // Without a factory, a label names the viewer.
    fetch.calls = 0;
    auto plain = make(browser::FileDBType::UNKNOWN, QStringLiteral("doc.pdf"));
    ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
    // The first view is still alive, but its download has ended, so this result reaches only the
    // second one.
    fetch.finish(writeFile(QStringLiteral("doc.pdf"), "%PDF"));
    ASSERT_TRUE(waitUntil([&] { return !plain->isFetching(); }));
    EXPECT_TRUE(qobject_cast<QLabel*>(plain->viewer())->text().startsWith(QStringLiteral("PDFViewerWidget")));
}

TEST_F(Visualizer, JsonFilesDecodeOrSayTheyCannot)
{
    // NaN is not part of standard JSON but must be accepted; the unclosed object must lead to the
    // error label.
    for (const auto& [content, decodes] :
         {std::pair{QByteArray(R"({"v": NaN})"), true}, std::pair{QByteArray("{broken"), false}}) {
        fetch.calls = 0;
        auto view = make(browser::FileDBType::UNKNOWN, QStringLiteral("m.json"));
        ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
        fetch.finish(writeFile(QStringLiteral("m.json"), content));
        ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
        auto* json = qobject_cast<JsonFileView*>(view->viewer());
        ASSERT_NE(json, nullptr);
        // The end of the download only puts the JSON view in place. Decoding finishes later, and
        // the explorer inside then has a load of its own, hence the separate waits.
        ASSERT_TRUE(waitUntil([&] { return json->isLoaded(); }));
        if (decodes) {
            auto* explorer = qobject_cast<JsonExplorerWidget*>(json->explorer());
            ASSERT_NE(explorer, nullptr);
            ASSERT_TRUE(waitUntil([&] { return explorer->isLoaded(); }));
            EXPECT_EQ(jsonValueText(explorer->store()->allNodes()[0]->value), QStringLiteral("NaN"));
        } else {
            ASSERT_NE(json->errorLabel(), nullptr);
            EXPECT_EQ(json->errorLabel()->text(), QStringLiteral("Something went wrong while loading this json file."));
        }
    }
}

TEST_F(Visualizer, AnHdf5FileTheEngineCannotPlotSaysSo)
{
    // Both backend outcomes, an empty list and an exception, must end in the same message.
    for (const bool engineFails : {false, true}) {
        fetch.calls = 0;
        auto view = make(browser::FileDBType::UNKNOWN, QStringLiteral("scan.h5"), {}, engineFails);
        ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
        fetch.finish(writeFile(QStringLiteral("scan.h5"), "not hdf5"));
        ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
        auto* check = qobject_cast<PlotIfCompatibleView*>(view->viewer());
        ASSERT_NE(check, nullptr);
        // The view starts with this checking text, so a change of message is the sign that the
        // backend has answered.
        ASSERT_TRUE(
            waitUntil([&] { return check->message() != QStringLiteral("Checking if HDF5 can be plotted..."); }));
        EXPECT_EQ(
            check->message(),
            QStringLiteral("This HDF5 file (scan.h5) cannot be plotted, seems like it is not netCDF4 compliant."));
    }
}

TEST_F(Visualizer, DataFilesGoToThePlotGridWithAnEscapedTitle)
{
    auto view = make(browser::FileDBType::HDF5_NETCDF, QStringLiteral("run.nc"));
    ASSERT_TRUE(waitUntil([&] { return fetch.calls == 1; }));
    const QString path = writeFile(QStringLiteral("run.nc"), "x");
    fetch.finish(path);
    ASSERT_TRUE(waitUntil([&] { return !view->isFetching(); }));
    auto* explorer = qobject_cast<plotlib::DataExplorer*>(view->viewer());
    ASSERT_NE(explorer, nullptr);
    // The explorer receives the uuid with its hyphen, while the link and the visible text in the
    // title use it without.
    EXPECT_EQ(explorer->file().datasetUuid, QStringLiteral("1234-abcd"));
    // The key joins the file's uuid and version with an underscore: f1 and 3 give f1_3.
    EXPECT_EQ(explorer->file().fileKey, QStringLiteral("f1_3"));
    EXPECT_EQ(explorer->file().filePath, path);
    // Name and description are escaped and their line breaks become <br/>, so the <b> in the name
    // shows as text and only the link and the breaks act as markup.
    EXPECT_EQ(explorer->file().htmlTitle,
              QStringLiteral("<a href=\"") + core::webFrontEndAddress() +
                  QStringLiteral("/dataset/1234abcd\"> &lt;b&gt;Run&lt;/b&gt;<br/>second &amp; line</a> (UUID: "
                                 "1234abcd) <br/> a<br/>&lt;script&gt;"));
    // Without a description its separator must go too. The search includes the trailing space
    // because the break inside the name, "<br/>second", has none and remains.
    dataset->description = QString();
    EXPECT_FALSE(datasetHtmlTitle(*dataset).contains(QStringLiteral("<br/> ")));
}

TEST_F(Visualizer, ThePanelsFactoryMakesAVisualizer)
{
    const FileVisualizerFactory factory = fileVisualizerFactory();
    // Made without a parent, so the unique_ptr is the sole owner.
    std::unique_ptr<QWidget> made(factory(file, dataset, nullptr));
    EXPECT_NE(qobject_cast<FileVisualizer*>(made.get()), nullptr);
}

}  // namespace

// Stands in for the desktop: it records each path it is asked to open, even one it refuses, and
// answers with the value of accept.
class ExternalOpener : public sondrix::client::oidc::UrlOpener {
public:
    bool openUrl(const QUrl& address) override
    {
        asked << address.toLocalFile();
        return accept;
    }
    bool accept = true;
    QStringList asked;
};

TEST(OpenExternally, EachFailureHasItsOwnMessage)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("copy.txt"));
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Only the path is built; this file is never created.
    const QString missing = dir.filePath(QStringLiteral("gone.txt"));
    ExternalOpener opener;
    // The opener is a local object set globally by raw pointer, so it must be taken out again
    // before this test returns.
    setFileLinkOpener(&opener);
    // An empty string means success; any other result is the message for the user.
    EXPECT_EQ(openLocalFileExternally(present), QString());
    EXPECT_EQ(openLocalFileExternally(missing), QStringLiteral("File not found: ") + missing);
    opener.accept = false;
    EXPECT_EQ(openLocalFileExternally(present),
              QStringLiteral("No default app available to open this file ") + present);
    setFileLinkOpener(nullptr);
    // The desktop is asked only about a file that can be read.
    EXPECT_EQ(opener.asked, (QStringList{present, present}));

    // The file's own faults, by the system's error (as root, a test cannot make a file unreadable).
    const QString p = QStringLiteral("/tmp/x/copy.txt");
    // The error code is passed in directly, so neither the path nor the fault has to exist on the
    // machine running the test.
    EXPECT_EQ(localFileOpenFailure(p, ENOENT), QStringLiteral("File not found: ") + p);
    EXPECT_EQ(localFileOpenFailure(p, EACCES), QStringLiteral("Permission denied to open file: ") + p);
    EXPECT_EQ(localFileOpenFailure(p, EPERM), QStringLiteral("Permission denied to open file: ") + p);
    const QString other = localFileOpenFailure(p, EIO);
    // The text after the line break comes from the system and varies between platforms. So only
    // the start is compared, and the length check below makes sure that something follows it.
    EXPECT_TRUE(other.startsWith(QStringLiteral("Error opening file: ") + p + QLatin1Char('\n')))
        << other.toStdString();
    EXPECT_GT(other.size(), (QStringLiteral("Error opening file: ") + p + QLatin1Char('\n')).size());
}

#include "file_visualizer_test.moc"
