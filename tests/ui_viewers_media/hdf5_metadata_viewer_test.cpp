// The metadata panel over real files read by the plot engine: its tabs, a file that shows up late, one that
// never does, and no file at all.
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/app_log.h"
#include "support/ncgen.h"
#include "support/run_task.h"
#include "ui/viewers/hdf5_metadata/hdf5_metadata_viewer.h"
#include "ui/viewers/notebook/jupyter_nb_converter.h"
#include "ui_viewers_media/media_fixtures.h"

namespace sondrix::ui::viewers::testing {
namespace {

using sondrix::testing::waitUntil;

// A small file with one variable, its unit and a global attribute: enough for metadata entries,
// but without a snapshot.
constexpr char kCdl[] = R"(netcdf meta {
dimensions:
  time = 3 ;
variables:
  double temp(time) ;
    temp:units = "K" ;
// global attributes:
  :title = "cool down" ;
data:
  temp = 4.1, 4.0, 3.9 ;
}
)";

// The helper path only builds a name. Nothing exists there until a test writes it, which the late
// and missing file tests depend on.
class MetadataViewerTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(MetadataViewerTest, ShowsTheNonEmptyPartsInOrder)
{
    const QString file = path("meta.nc");
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(file, QString::fromLatin1(kCdl)));
    Hdf5MetadataViewer view(file);
    // Every state other than loading is final for these tests, so they wait for loading to end and
    // then check which state was reached.
    ASSERT_TRUE(waitUntil([&] { return view.state() != Hdf5MetadataViewer::State::loading; }));
    // Only the parts with entries, in the order snapshot, attributes, H5Info; this file has no snapshot.
    const QStringList names = view.tabNames();
    EXPECT_FALSE(names.contains(QStringLiteral("snapshot")));
    // Stops the test here on an empty list, since back() below needs at least one entry.
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.back(), QStringLiteral("H5Info"));
}

TEST_F(MetadataViewerTest, ANonHdf5FileShowsNoTabs)
{
    // A readable file of another format is no error: the viewer ends as shown, just without tabs.
    Hdf5MetadataViewer view(writeBytes(path("notes.json"), QByteArray("{\"a\": 1}")));
    ASSERT_TRUE(waitUntil([&] { return view.state() != Hdf5MetadataViewer::State::loading; }));
    EXPECT_EQ(view.state(), Hdf5MetadataViewer::State::shown);
    EXPECT_TRUE(view.tabNames().isEmpty());
}

TEST_F(MetadataViewerTest, AFileThatArrivesLateIsPickedUpAtTheNextLook)
{
    const QString file = path("late.nc");
    Hdf5MetadataViewer view(file, nullptr, 40);
    // Two retries must have passed before the file is written, so it is found by a later look and
    // not by the first.
    ASSERT_TRUE(waitUntil([&] { return view.retries() >= 2; }));
    EXPECT_EQ(view.state(), Hdf5MetadataViewer::State::loading);
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(file, QString::fromLatin1(kCdl)));
    ASSERT_TRUE(waitUntil([&] { return view.state() != Hdf5MetadataViewer::State::loading; }));
    EXPECT_TRUE(view.tabNames().contains(QStringLiteral("H5Info")));
    // Staying below the limit shows that the file was found by a retry, not after the viewer gave
    // up.
    EXPECT_LT(view.retries(), Hdf5MetadataViewer::kMaxRetries);
}

TEST_F(MetadataViewerTest, AFileThatNeverArrivesEndsEmptyAfterTenRetries)
{
    // The log is shared by the tests of a run. Its length is noted first and only the text after
    // it is searched, so an earlier test's message cannot match.
    const QString before = sondrix::testing::appLogText();
    Hdf5MetadataViewer view(path("never.nc"), nullptr, 5);
    ASSERT_TRUE(waitUntil([&] { return view.state() != Hdf5MetadataViewer::State::loading; }));
    EXPECT_EQ(view.retries(), 10);
    EXPECT_TRUE(view.tabNames().isEmpty());
    // The log is polled too, as the line may be written after the state has changed.
    EXPECT_TRUE(waitUntil([&] {
        return sondrix::testing::appLogText()
            .mid(before.size())
            .contains(
                QStringLiteral("Max retries for reading hdf5 file for getting metadatada reached. File still does not "
                               "exist: "));
    }));
}

TEST_F(MetadataViewerTest, AFailedDownloadShowsAndLogsItsError)
{
    const QString before = sondrix::testing::appLogText();
    int fetches = 0;
    Hdf5MetadataViewer view(
        [&fetches]() -> QCoro::Task<std::optional<QString>> {
            ++fetches;
            throw std::runtime_error("Download failed with status 503");
            // Never reached, but it makes the lambda a coroutine. The exception then travels in
            // the task and surfaces where it is awaited; without this line it would be thrown by
            // the call itself.
            co_return std::nullopt;
        },
        nullptr, 5);
    ASSERT_TRUE(waitUntil([&] { return view.state() != Hdf5MetadataViewer::State::loading; }));
    EXPECT_EQ(view.state(), Hdf5MetadataViewer::State::failed);
    EXPECT_EQ(view.message(), QStringLiteral("Error: Download failed with status 503"));
    // A download that throws is final: one fetch and no retry, unlike one that returns no file.
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(waitUntil([&] {
        return sondrix::testing::appLogText()
            .mid(before.size())
            .contains(QStringLiteral("Download failed with status 503"));
    }));
}

TEST_F(MetadataViewerTest, ADownloadWithoutAFileIsFetchedAgainUntilTheFileIsThere)
{
    // The version has no local copy at the first three looks; each retry fetches it again.
    const QString file = path("arrives.nc");
    // The file exists from the start, so only the empty results of the fetch hold the viewer back.
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(file, QString::fromLatin1(kCdl)));
    int fetches = 0;
    Hdf5MetadataViewer view(
        [&fetches, file]() -> QCoro::Task<std::optional<QString>> {
            ++fetches;
            // Fetches 1 to 3 give nothing and the fourth gives the path. The first look is not a
            // retry, hence four fetches but three retries below.
            co_return fetches > 3 ? std::optional<QString>(file) : std::nullopt;
        },
        nullptr, 5);
    ASSERT_TRUE(waitUntil([&] { return view.state() != Hdf5MetadataViewer::State::loading; }));
    EXPECT_EQ(fetches, 4);
    EXPECT_EQ(view.retries(), 3);
    EXPECT_TRUE(view.tabNames().contains(QStringLiteral("H5Info")));
}

TEST_F(MetadataViewerTest, ADownloadThatNeverGivesAFileEndsEmptyAfterElevenLooks)
{
    const QString before = sondrix::testing::appLogText();
    int fetches = 0;
    Hdf5MetadataViewer view(
        [&fetches]() -> QCoro::Task<std::optional<QString>> {
            ++fetches;
            co_return std::nullopt;
        },
        nullptr, 5);
    ASSERT_TRUE(waitUntil([&] { return view.state() != Hdf5MetadataViewer::State::loading; }));
    // Running out of retries is not a failure: the viewer ends as shown, with no tabs.
    EXPECT_EQ(view.state(), Hdf5MetadataViewer::State::shown);
    // The first look plus ten retries make eleven fetches.
    EXPECT_EQ(fetches, Hdf5MetadataViewer::kMaxRetries + 1);
    EXPECT_TRUE(view.tabNames().isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        // No path was ever known, so the message says null where a path would stand.
        return sondrix::testing::appLogText()
            .mid(before.size())
            .contains(QStringLiteral("File still does not exist: null"));
    }));
}

TEST(MetadataViewer, NoFileSaysSoAtOnce)
{
    // The state is set during construction, so there is nothing to wait for. The braces matter:
    // with QString() this line would declare a function.
    Hdf5MetadataViewer view(QString{});
    EXPECT_EQ(view.state(), Hdf5MetadataViewer::State::noFile);
    EXPECT_EQ(view.message(), QStringLiteral("No file selected. To see a file's metadata please select a file."));
}

TEST(NotebookPlaceholder, SaysNotebooksCannotBeShownWhateverTheFile)
{
    // The path does not exist, yet the single label is the same fixed text, so the result does not
    // depend on reading the file.
    std::unique_ptr<QWidget> view(
        makeJupyterNotebookViewer(QStringLiteral("/no/such.ipynb"), nullptr, nullptr, nullptr));
    const auto labels = view->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QStringLiteral("Jupyter notebook viewer is not yet available on MacOS."));
}

}  // namespace
}  // namespace sondrix::ui::viewers::testing
