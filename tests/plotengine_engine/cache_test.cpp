/*
 * Exercises CacheManager on small HDF5 files written by the tests. A plot id asks for a dataset
 * with slices and averaged axes; equal requests share one array, and arrays, datasets and files
 * are released when no plot uses them any more. Datasets marked as not completed are polled
 * through getUpdatedDatasetPlotIds, which returns the plots to render again once the cursor has
 * moved. The last tests, built only with SONDRIX_HDF5_SWMR_WRITER, let a separate process extend a
 * file while the cache reads it.
 */
#include <QDir>

#include <gtest/gtest.h>

#include "core/record_log.h"
#include "engine_fixtures.h"
#include "plotengine/engine/cache_manager.h"
#include "support/qt_print.h"
#include "support/temp_home.h"
#include "writer_process.h"

namespace sondrix::plotengine {
namespace {

using arrays::Slice;

class CacheTest : public sondrix::testing::TempHomeTest {
protected:
    QString path(const char* name) const { return QDir(home.path()).filePath(QString::fromLatin1(name)); }

    // "/cube" of 2 x 3 x 4 values 0..23.
    QString cubeFile()
    {
        const QString p = path("cube.h5");
        std::vector<double> v(24);
        for (int i = 0; i < 24; ++i) {
            // Values follow row-major order, so element [i, j, k] holds 12i + 4j + k; [1, 2, 3] is
            // 23. The expected numbers in the tests come from this.
            v[i] = i;
        }
        testing::Writer w(p);
        w.dataset<double>(w.file(), "cube", {2, 3, 4}, v);
        // A second dataset in the same file, so that closing one dataset can be told apart from
        // closing the file.
        w.dataset<double>(w.file(), "other", {3}, {1, 2, 3});
        return p;
    }
};

TEST_F(CacheTest, EqualRequestsShareOneArrayAndAChangedSliceDropsTheOld)
{
    const QString file = cubeFile();
    CacheManager cache;
    const std::vector<Slice> first{Slice(0, 1), Slice(0), Slice(0)};
    // Both references point into the cache, so they are compared before the plots move on and
    // their array is dropped.
    const auto& a = cache.getData(1, file, QStringLiteral("/cube"), first);
    const auto& b = cache.getData(2, file, QStringLiteral("/cube"), first);
    // Equal addresses prove one shared array; equal contents would not.
    EXPECT_EQ(&a, &b);
    CacheItem* item = cache.item(file, QStringLiteral("/cube"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->arrayCount(), 1U);

    // Plot 1 moves on: plot 2 still holds the old key, so it stays.
    cache.getData(1, file, QStringLiteral("/cube"), {Slice(1, 2), Slice(0), Slice(0)});
    EXPECT_EQ(item->arrayCount(), 2U);
    // Plot 2 moves on too: nobody holds the first key any more.
    cache.getData(2, file, QStringLiteral("/cube"), {Slice(1, 2), Slice(0), Slice(0)});
    // The array left is the one for the second slice, shared by both plots.
    EXPECT_EQ(item->arrayCount(), 1U);
}

TEST_F(CacheTest, AveragingAndSingleIndexAxesShapeTheResult)
{
    const QString file = cubeFile();
    struct Case {
        const char* name;
        std::vector<Slice> slices;
        std::vector<std::int64_t> averaged;
        std::vector<std::int64_t> shape;
        double first;
    };
    // In the second case [0, 1, 0] is 4 and [1, 1, 0] is 16, so the first mean is 10; averaging
    // takes {2, 3, 4} to {3, 4} and picking one index leaves {4}. When every axis goes, the shape
    // is {1} and not empty. The mean of 0..23 is 11.5.
    const Case cases[] = {
        {"whole", {}, {}, {2, 3, 4}, 0.0},
        // Axis 0 averaged, axis 1 one index: dropping counts after the averaging.
        {"average 0, pick 1", {Slice(0), Slice(1, 2), Slice(0)}, {0}, {4}, (4.0 + 16.0) / 2},
        {"every axis one index", {Slice(1, 2), Slice(2, 3), Slice(3, 4)}, {}, {1}, 23.0},
        {"every axis averaged", {Slice(0), Slice(0), Slice(0)}, {0, 1, 2}, {1}, 11.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache per case, so no result can come from an array stored by an earlier one.
        CacheManager cache;
        const auto& a = cache.getData(1, file, QStringLiteral("/cube"), c.slices, c.averaged);
        EXPECT_EQ(a.shape(), c.shape);
        EXPECT_DOUBLE_EQ(a.array().asTypedList().front(), c.first);
    }
}

TEST_F(CacheTest, SizeLimitIsTestedOnTheWholeExtent)
{
    const QString file = path("big.h5");
    {
        // Chunked and never written: the extent is large, the file is not.
        testing::Writer w(file);
        testing::Writer::Layout chunked{{100000}, -1, {}};
        w.dataset(w.file(), "over", H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, {kMaxDatasetElements + 1}, nullptr, chunked);
        w.dataset(w.file(), "at", H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, {kMaxDatasetElements}, nullptr, chunked);
    }
    CacheManager cache;
    try {
        // Asks for a single element, so the error can only come from the size of the whole
        // dataset, not from the size of the selection.
        cache.getData(1, file, QStringLiteral("/over"), {Slice(0, 1)});
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The dataset exceeds the maximum size of 50 million elements");
    }
    // Exactly the maximum is still accepted, and the same cache goes on working after the refusal.
    EXPECT_EQ(cache.getData(1, file, QStringLiteral("/at"), {Slice(0, 2)}).size(), 2);
}

TEST_F(CacheTest, LiveShapeLimitsTheRead)
{
    const QString file = path("live.h5");
    {
        testing::Writer w(file);
        // The stored extent is 1000 rows, but the "__shape" attribute below says that 10 of them
        // count, and the read must follow the attribute.
        const hid_t d = w.dataset(w.file(), "d", H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, {1000, 3}, nullptr, {});
        testing::textAttr(w, d, "completed", "FALSE");
        w.attr<std::int64_t>(d, "__shape", {2}, {10, 3});
        w.attr<std::int64_t>(d, "__cursor", {1}, {1});
    }
    CacheManager cache;
    EXPECT_EQ(cache.getData(1, file, QStringLiteral("/d")).shape(), (std::vector<std::int64_t>{10, 3}));
    CacheItem* item = cache.item(file, QStringLiteral("/d"));
    EXPECT_FALSE(item->completed());
    // The cursor has not moved: nothing to render again.
    EXPECT_TRUE(cache.getUpdatedDatasetPlotIds().empty());
}

TEST_F(CacheTest, AnEmptyCursorIsNeverReportedAsChanged)
{
    const QString file = path("nocursor.h5");
    {
        testing::Writer w(file);
        const hid_t d = w.dataset<double>(w.file(), "d", {2}, {1, 2});
        testing::textAttr(w, d, "completed", "FALSE");
        const std::int64_t none = 0;  // HDF5 wants a buffer even for no elements
        w.attr(d, "__cursor", H5T_STD_I64LE, H5T_NATIVE_INT64, {0}, &none);
    }
    CacheManager cache;
    cache.getData(1, file, QStringLiteral("/d"));
    CacheItem* item = cache.item(file, QStringLiteral("/d"));
    ASSERT_FALSE(item->completed());
    // The cursor is present but has no elements, which is a different case from having no cursor
    // attribute.
    ASSERT_TRUE(item->cursor());
    EXPECT_TRUE(item->cursor()->empty());
    // Polls several times, because a wrong comparison might only show once an earlier poll has
    // stored a cursor.
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_TRUE(cache.getUpdatedDatasetPlotIds().empty());
    }
}

TEST_F(CacheTest, CompletedOrUnmarkedDatasetsAreNeverPolled)
{
    const QString file = path("done.h5");
    {
        testing::Writer w(file);
        const hid_t d = w.dataset<double>(w.file(), "done", {2}, {1, 2});
        testing::textAttr(w, d, "completed", "TRUE");
        // This dataset has a cursor that could be followed, so it is the "completed" mark that
        // keeps it out of polling. The plain one has neither attribute and counts as completed.
        w.attr<std::int64_t>(d, "__cursor", {1}, {5});
        w.dataset<double>(w.file(), "plain", {2}, {1, 2});
    }
    CacheManager cache;
    cache.getData(1, file, QStringLiteral("/done"));
    cache.getData(1, file, QStringLiteral("/plain"));
    EXPECT_TRUE(cache.item(file, QStringLiteral("/done"))->completed());
    EXPECT_TRUE(cache.item(file, QStringLiteral("/plain"))->completed());
    EXPECT_TRUE(cache.getUpdatedDatasetPlotIds().empty());
}

TEST_F(CacheTest, DatasetsAndFileCloseWithTheirLastPlot)
{
    const QString file = cubeFile();
    CacheManager cache;
    cache.getData(1, file, QStringLiteral("/cube"));
    cache.getData(2, file, QStringLiteral("/cube"));
    cache.getData(2, file, QStringLiteral("/other"));
    // Plot 2 was the only user of "/other", so that dataset goes. "/cube" still has plot 1, which
    // also keeps the file open.
    cache.removePlotId(2);
    EXPECT_TRUE(cache.isFileOpen(file));
    EXPECT_EQ(cache.item(file, QStringLiteral("/other")), nullptr);
    EXPECT_NE(cache.item(file, QStringLiteral("/cube")), nullptr);
    cache.removePlotId(1);
    EXPECT_FALSE(cache.isFileOpen(file));
    EXPECT_EQ(cache.openFileCount(), 0U);
    // A later read opens it again.
    EXPECT_EQ(cache.getData(3, file, QStringLiteral("/other")).size(), 3);
    EXPECT_TRUE(cache.isFileOpen(file));
}

TEST_F(CacheTest, ADatasetThatCannotOpenLeavesNoUserBehind)
{
    const QString file = cubeFile();
    CacheManager cache;
    // The file opens but the dataset does not, so plot 1 must not stay registered for something
    // that was never loaded. The calls below would run into such a leftover.
    EXPECT_ANY_THROW(cache.getData(1, file, QStringLiteral("/missing")));
    EXPECT_NO_THROW(cache.getUpdatedDatasetPlotIds());
    EXPECT_NO_THROW(cache.removePlotId(1));
    EXPECT_FALSE(cache.isFileOpen(file));
}

#ifdef SONDRIX_HDF5_SWMR_WRITER
using testing::WriterProcess;

TEST_F(CacheTest, AGrowingLiveDatasetQueuesItsPlotsAndIsReadAnew)
{
    const QString file = path("swmr.h5");
    WriterProcess writer(file, QStringLiteral("3"));
    writer.command("append 4", "appended");
    CacheManager cache;
    EXPECT_EQ(cache.getData(7, file, QStringLiteral("/data")).shape(), (std::vector<std::int64_t>{4, 3}));
    // Another selection of the same dataset, so plots 7 and 8 share one item but hold different
    // arrays.
    cache.getData(8, file, QStringLiteral("/data"), {Slice(0, 2), Slice(0)});
    EXPECT_TRUE(cache.getUpdatedDatasetPlotIds().empty());

    writer.command("append 6", "appended");
    // Both plots are reported, even though the two rows plot 8 shows have not changed: the cursor
    // belongs to the dataset, not to a selection.
    EXPECT_EQ(cache.getUpdatedDatasetPlotIds(), (std::vector<std::int64_t>{7, 8}));
    // The poll drops the stored arrays; otherwise the next getData would return the old 4 rows.
    EXPECT_EQ(cache.item(file, QStringLiteral("/data"))->arrayCount(), 0U);
    const auto& grown = cache.getData(7, file, QStringLiteral("/data"));
    EXPECT_EQ(grown.shape(), (std::vector<std::int64_t>{10, 3}));
    // 10 rows of 3 make 30 values counting up from 0, so the last one is 29.
    EXPECT_DOUBLE_EQ(grown.array().asTypedList().back(), 29.0);
    // An advance is reported once, even though plot 8 has not read again.
    EXPECT_TRUE(cache.getUpdatedDatasetPlotIds().empty());
}

TEST_F(CacheTest, ALastAdvanceThatCompletesRendersOnceMoreAndEndsThePolling)
{
    const QString file = path("finishing.h5");
    WriterProcess writer(file, QStringLiteral("2"), QStringLiteral("--text-completed"));
    writer.command("append 3", "appended");
    CacheManager cache;
    cache.getData(4, file, QStringLiteral("/data"));
    ASSERT_FALSE(cache.item(file, QStringLiteral("/data"))->completed());

    writer.command("finish 2", "finished");
    // The last rows and the completion arrive in the same poll. The plot must still be reported,
    // or the final 2 of the 5 rows would not be drawn.
    EXPECT_EQ(cache.getUpdatedDatasetPlotIds(), (std::vector<std::int64_t>{4}));
    EXPECT_TRUE(cache.item(file, QStringLiteral("/data"))->completed());
    EXPECT_EQ(cache.getData(4, file, QStringLiteral("/data")).shape(), (std::vector<std::int64_t>{5, 2}));
    // Complete: later writes are no longer followed.
    writer.command("append 1", "appended");
    EXPECT_TRUE(cache.getUpdatedDatasetPlotIds().empty());
}

TEST_F(CacheTest, ACompletionThatCannotBeReadKeepsFollowingTheFileAndSaysWhyOnce)
{
    // Common Python writers store "completed" as a variable-length string; rewritten under single-writer
    // mode, HDF5 1.10 cannot read it back in another process.
    const QString file = path("vlen.h5");
    WriterProcess writer(file, QStringLiteral("2"), QStringLiteral("--vlen-completed"));
    writer.command("append 3", "appended");
    std::vector<core::LogRecord> warnings;
    // Subscribed before the cache exists, so warnings from the first read are counted too. The
    // filter on logger and level keeps other records out of the count.
    const int listener = core::root_log::subscribe([&](const core::LogRecord& r) {
        if (r.loggerName == QLatin1String("netcdf4_agent") && r.level == core::LogLevel::Warning) {
            warnings.push_back(r);
        }
    });
    CacheManager cache;
    EXPECT_EQ(cache.getData(4, file, QStringLiteral("/data")).shape(), (std::vector<std::int64_t>{3, 2}));

    writer.command("finish 2", "finished");
    std::vector<std::int64_t> updated;
    // An attribute that cannot be read must not end the poll with an exception, as the plots would
    // then miss the new rows.
    ASSERT_NO_THROW(updated = cache.getUpdatedDatasetPlotIds());
    // The advance renders the newest rows all the same.
    EXPECT_EQ(updated, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(cache.getData(4, file, QStringLiteral("/data")).shape(), (std::vector<std::int64_t>{5, 2}));
    // Completion is not seen, so the file is still followed.
    EXPECT_FALSE(cache.item(file, QStringLiteral("/data"))->completed());
    writer.command("append 1", "appended");
    ASSERT_NO_THROW(updated = cache.getUpdatedDatasetPlotIds());
    EXPECT_EQ(updated, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(cache.getData(4, file, QStringLiteral("/data")).shape(), (std::vector<std::int64_t>{6, 2}));
    // The listener writes to warnings through a reference, so it is removed while that vector
    // still exists.
    core::root_log::unsubscribe(listener);

    // Two polls saw an advance while completion could not be read, yet only one warning may
    // appear. The check is fatal because the next lines read the first element.
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_TRUE(warnings[0].message.contains(file)) << warnings[0].message.toStdString();
    EXPECT_TRUE(warnings[0].message.contains(QStringLiteral("\"completed\""))) << warnings[0].message.toStdString();
    EXPECT_TRUE(warnings[0].error.has_value());
}
#endif

}  // namespace
}  // namespace sondrix::plotengine
