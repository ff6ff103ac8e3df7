/*
 * Checks file, group and dataset objects against a small file that SetUp writes anew for each
 * test. H5File::open is the entry; children are reached by name, through a group's operator[] or
 * through openGroup and openDataset on the file, which keeps them and closes them with itself.
 * Writers live in scopes that end before the same file is opened for reading. Errors are compared
 * as text, and tests that count log records clear the log just before the step they watch.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "h5writer/writer.h"
#include "hdf5/h5_file.h"
#include "hdf5_test_support.h"

namespace sondrix::hdf5 {

using sondrix::core::LogLevel;
using sondrix::h5writer::Writer;
using sondrix::hdf5::testing::errorText;

namespace {

class ObjectsTest : public sondrix::hdf5::testing::Hdf5Test {
protected:
    // /            attrs b, a; groups data, zeta; datasets values, x_DOUBLE_COMPLEX_TYPE
    // /data/       dataset x (10 x 20 ints), group g, dataset packed (chunked, deflate 4)
    // /data/g/     (empty)
    void SetUp() override
    {
        file = path("objects.h5");
        Writer w(file);
        // "b" is written before "a", so a sorted result cannot come from the order of creation.
        w.attrScalar<std::int32_t>(w.file(), "b", 2);
        w.attrScalar<std::int32_t>(w.file(), "a", 1);
        const hid_t data = w.group(w.file(), "data");
        w.group(w.file(), "zeta");
        w.group(data, "g");
        std::vector<std::int32_t> values(200);
        for (int i = 0; i < 200; ++i) {
            values[static_cast<std::size_t>(i)] = i;
        }
        w.dataset<std::int32_t>(data, "x", {10, 20}, values);
        std::vector<double> zeros(1000, 0.0);
        // Ten chunks of 100 zeros at deflate level 4: data that shrinks far enough for the ratio
        // check to have a wide margin.
        w.dataset<double>(data, "packed", {1000}, zeros, {{100}, 4, {}});
        w.dataset<double>(w.file(), "values", {3}, {1.0, 2.0, 3.0});
        w.dataset<double>(w.file(), "x_DOUBLE_COMPLEX_TYPE", {1}, {0.0});
        // A group with the same ending as the dataset above, so that both lists of the root have a
        // name to leave out.
        w.group(w.file(), "g_DOUBLE_COMPLEX_TYPE");
    }

    QString file;
};

}  // namespace

TEST_F(ObjectsTest, FilesThatAreMissingNotHdf5OrTruncatedFailToOpen)
{
    QFile text(path("notes.h5"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not an HDF5 file\n");
    text.close();
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(path("cut.h5"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The first third keeps the valid HDF5 signature, so this file is refused because its end is
    // missing, while the notes are refused because they have no signature.
    cut.write(bytes.left(bytes.size() / 3));
    cut.close();

    for (const QString& p : {path("missing.h5"), path("notes.h5"), path("cut.h5")}) {
        // Drops the records of the previous path, so that exactly one severe record is expected
        // for each.
        logs.clear();
        EXPECT_EQ(errorText([&] { H5File::open(p); }), QStringLiteral("Exception: Failed to open file"))
            << p.toStdString();
        ASSERT_EQ(logs.messages(LogLevel::Severe).size(), 1u);
        EXPECT_EQ(logs.messages(LogLevel::Severe)[0], QStringLiteral("Failed to open file ") + p);
    }
}

TEST_F(ObjectsTest, PathsTravelAsUtf8)
{
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the "da" of "daten" would be read as two more.
    const QString named = path(
        "Me\xC3\x9F"
        "daten \xC2\xB5s.h5");
    {
        Writer w(named);
        w.group(w.file(), "g");
    }
    auto f = H5File::open(named);
    EXPECT_EQ(f->path(), named);
    EXPECT_EQ(f->group()->groups(), QStringList{QStringLiteral("g")});
}

TEST_F(ObjectsTest, GroupsListChildrenByKindInNameOrderWithoutComplexTypeNames)
{
    auto f = H5File::open(file);
    auto root = f->group();
    EXPECT_EQ(root->path(), QStringLiteral("/"));
    EXPECT_EQ(root->groups(), (QStringList{QStringLiteral("data"), QStringLiteral("zeta")}));
    EXPECT_EQ(root->datasets(), QStringList{QStringLiteral("values")});
    EXPECT_EQ(root->attr().names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Hidden names are missing from lookups too, not just from the lists: the dataset is in the
    // file, yet asking for it fails as for an unknown name.
    EXPECT_FALSE(root->isDataset(QStringLiteral("x_DOUBLE_COMPLEX_TYPE")));
    EXPECT_EQ(errorText([&] { (*root)[QStringLiteral("x_DOUBLE_COMPLEX_TYPE")]; }),
              QStringLiteral("'x_DOUBLE_COMPLEX_TYPE' is not part of this group"));
}

TEST_F(ObjectsTest, ChildPathsAreBuiltFromTheGroupPath)
{
    auto f = H5File::open(file);
    // A child is either a group or a dataset; std::get throws if it is the other kind, which also
    // checks the kind.
    auto data = std::get<std::shared_ptr<H5Group>>((*f->group())[QStringLiteral("data")]);
    // A group path ends with a slash, so a child path is simply the group path plus the name:
    // "/data/" and "x" give "/data/x".
    EXPECT_EQ(data->path(), QStringLiteral("/data/"));
    auto x = std::get<std::shared_ptr<H5Dataset>>((*data)[QStringLiteral("x")]);
    EXPECT_EQ(x->path(), QStringLiteral("/data/x"));
    EXPECT_EQ(x->name(), QStringLiteral("x"));
    EXPECT_EQ(x->toString(), QStringLiteral("Dataset :: x"));
    EXPECT_EQ(x->ndim(), 2);
    EXPECT_EQ(x->shape(), (std::vector<std::int64_t>{10, 20}));
    auto g = std::get<std::shared_ptr<H5Group>>((*data)[QStringLiteral("g")]);
    EXPECT_EQ(g->path(), QStringLiteral("/data/g/"));
    EXPECT_TRUE(g->groups().isEmpty());
    EXPECT_EQ(errorText([&] { (*data)[QStringLiteral("nope")]; }), QStringLiteral("'nope' is not part of this group"));

    EXPECT_EQ(f->openDataset(QStringLiteral("values"))->name(), QStringLiteral("values"));
    // This goes straight to the library and fails with its error, whereas operator[] above checks
    // the group's own names and reports in its own words.
    EXPECT_EQ(errorText([&] { f->openDataset(QStringLiteral("/data/nope")); }),
              QStringLiteral("Exception: Failed to open dataset"));
    EXPECT_EQ(errorText([&] { f->openGroup(QStringLiteral("/nope")); }),
              QStringLiteral("Exception: Failed to open group"));
}

TEST_F(ObjectsTest, TheFileClosesEveryChildOnceNewestFirst)
{
    auto f = H5File::open(file);
    auto first = f->group();
    auto second = f->group();
    // Opening the root twice gives two ids, and each needs its own close.
    EXPECT_NE(first->groupId(), second->groupId());
    auto x = f->openDataset(QStringLiteral("/data/x"));
    x->close();
    EXPECT_EQ(x->datasetId(), -1);
    // Removes the record of the dataset closed by hand, so what follows comes from closing the
    // file.
    logs.clear();
    f->close();
    // A second close must do nothing: the list below expects a single "Closed file".
    f->close();
    EXPECT_TRUE(first->closed());
    EXPECT_TRUE(second->closed());
    EXPECT_EQ(first->groupId(), -1);
    EXPECT_EQ(f->fileId(), -1);
    // Closed children stay in the list: two groups and the dataset.
    EXPECT_EQ(f->children().size(), 3u);
    // The dataset closed before is skipped; the two groups close newest first, then the file.
    std::vector<QString> closes;
    for (const QString& m : logs.messages(LogLevel::Info)) {
        if (m.startsWith(QLatin1String("Closed"))) {
            // Keeps the first two words, such as "Closed group", and drops the rest of the
            // message, which can vary between runs.
            closes.push_back(m.section(QLatin1Char(' '), 0, 1));
        }
    }
    EXPECT_EQ(closes, (std::vector<QString>{QStringLiteral("Closed group"), QStringLiteral("Closed group"),
                                            QStringLiteral("Closed file")}));
    EXPECT_TRUE(logs.messages(LogLevel::Severe).empty());

    // Through a closed object every call fails in the library.
    EXPECT_EQ(errorText([&] { x->refresh(); }), QStringLiteral("Exception: Failed to refresh dataset"));
    EXPECT_EQ(errorText([&] { f->group(); }), QStringLiteral("Exception: Failed to open group"));
    EXPECT_EQ(errorText([&] { first->attr()[QStringLiteral("a")]; }),
              QStringLiteral("Exception: Failed to open attribute"));
}

TEST_F(ObjectsTest, DroppingTheLastHolderOfAFileClosesItsIds)
{
    {
        auto f = H5File::open(file);
        // The returned object is dropped at once, but the file still holds it, so its id stays
        // open until `f` goes.
        f->openDataset(QStringLiteral("/data/x"));
        f->group();
    }
    // Nothing of the file is still open in the library: it can be truncated by a new writer at once.
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
    Writer again(file);
}

TEST_F(ObjectsTest, StoragePropertiesOfContiguousAndDeflatedDatasets)
{
    auto f = H5File::open(file);
    auto x = f->openDataset(QStringLiteral("/data/x"));
    EXPECT_EQ(x->layout(), H5D_layout_t::CONTIGUOUS);
    EXPECT_TRUE(x->getChunkSize().empty());
    EXPECT_EQ(x->getFilter(), FilterSettings{});  // NONE, no values, ratio 0.0
    // 200 values of 4 bytes: contiguous storage takes exactly the size of the data, 800 bytes.
    EXPECT_EQ(x->storageSize(), 200 * 4);
    EXPECT_EQ(x->dataType(), QStringLiteral("Int32"));

    auto packed = f->openDataset(QStringLiteral("/data/packed"));
    EXPECT_EQ(packed->layout(), H5D_layout_t::CHUNKED);
    EXPECT_EQ(packed->getChunkSize(), std::vector<std::int64_t>{100});
    const FilterSettings filter = packed->getFilter();
    EXPECT_EQ(filter.filter, H5Z_filter_t::DEFLATE);
    EXPECT_EQ(filter.cdValues, std::vector<std::int64_t>{4});
    // Stored bytes divided by the 1000 elements and then by 8 bytes each, so smaller is better:
    // 800 stored bytes out of 8000 would give 0.1.
    const double expected = static_cast<double>(packed->storageSize()) / 1000.0 / 8.0;
    EXPECT_DOUBLE_EQ(filter.compressionRatio, expected);
    EXPECT_LT(filter.compressionRatio, 0.1);  // zeros compress well
    ASSERT_EQ(filter.compressionInfo().size(), 2);
    EXPECT_EQ(filter.compressionInfo()[0], std::make_pair(QStringLiteral("Compression level"), QStringLiteral("4")));
    EXPECT_EQ(filter.compressionInfo()[1].first, QStringLiteral("Compression ratio"));
    // Every property list was closed again.
    EXPECT_EQ(H5Fget_obj_count(f->fileId(), H5F_OBJ_ALL), 3);  // the file and two datasets
}

}  // namespace sondrix::hdf5
