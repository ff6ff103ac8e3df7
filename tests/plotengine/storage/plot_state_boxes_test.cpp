/*
 * Checks that initStorage creates the folder and the box files, leaves existing file contents
 * alone, and on failure names the culprit and leaves nothing open. The boxes live behind
 * PlotStateBoxes::instance(), which the tests share, so the fixture closes them after each test.
 */
#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "plotengine/storage/plot_state_boxes.h"

namespace pe = sondrix::plotengine;

namespace {

class PlotStateBoxesTest : public ::testing::Test {
protected:
    // Also runs after a failed ASSERT, so the next test does not start with open boxes.
    void TearDown() override { pe::PlotStateBoxes::instance().close(); }

    // Runs initStorage and returns the error text, empty on success.
    static std::string initError(const QString& folder)
    {
        // The call and the wait both sit inside the try, so an error raised by either one becomes
        // text.
        try {
            pe::initStorage(folder).waitForFinished();
        } catch (const pe::BoxStoreError& e) {
            return e.what();
        }
        return {};
    }

    // Each test gets its own fixture object and so its own folder, which is removed only after
    // TearDown has closed the boxes.
    QTemporaryDir tmp;
};

TEST_F(PlotStateBoxesTest, CreatesTheFolderAndTheThreeBoxesKeepingWhatEarlierRunsStored)
{
    const QString folder = tmp.path() + QStringLiteral("/user_data'hive_store/");
    ASSERT_EQ(initError(folder), "");
    for (const QString& name : pe::PlotStateBoxes::boxNames()) {
        EXPECT_TRUE(QFile::exists(pe::PlotStateBoxes::boxFilePath(folder, name))) << name.toStdString();
    }
    pe::PlotStateBoxes::instance().close();

    const QString data = pe::PlotStateBoxes::boxFilePath(folder, QString::fromLatin1(pe::plotStatesDataBox));
    {
        // WriteOnly truncates, so the file then holds just these bytes. Finding them unchanged
        // after the second initStorage shows that opening does not rewrite a box.
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("frames of an earlier run");
    }
    ASSERT_EQ(initError(folder), "");
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("frames of an earlier run"));
}

TEST_F(PlotStateBoxesTest, FailsNamingWhatCouldNotBeOpenedAndLeavesNothingOpen)
{
    struct Case {
        const char* what;
        // Prepares the store folder so that opening fails; returns the text the error must name.
        std::function<QString(const QString& folder)> spoil;
    };
    const Case cases[] = {
        {"the folder is a file",
         [](const QString& folder) {
             QFile f(folder);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             return folder;
         }},
        {"the second box is a folder",
         [](const QString& folder) {
             const QString box = QString::fromLatin1(pe::plotStatesOverviewBox);
             EXPECT_TRUE(QDir().mkpath(pe::PlotStateBoxes::boxFilePath(folder, box)));
             return box;
         }},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString folder = tmp.path() + QStringLiteral("/store%1").arg(i++);
        // The folder path in the first case, the box name in the second.
        const QString named = c.spoil(folder);
        const std::string error = initError(folder);
        EXPECT_NE(error.find(named.toStdString()), std::string::npos) << c.what << ": " << error;
        // Must also hold when only one of the three boxes is spoiled: no partly opened set may
        // remain.
        EXPECT_FALSE(pe::PlotStateBoxes::instance().isOpen()) << c.what;
    }
}

}  // namespace
