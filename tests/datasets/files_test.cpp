/*
 * Checks the functions that group file versions by uuid, choose the file to show first, step
 * between files and compare file lists. Compact rows of V become shared FileDB objects through
 * files(), and shape() and key() turn results back into short strings, so a case can be checked as
 * one line of text. In the rows a ranking of -1 marks a hidden version.
 */
#include <gtest/gtest.h>

#include "datasets/file_groups.h"
#include "support/qt_print.h"

namespace ds = sondrix::datasets;
using sondrix::browser::FileDB;
using sondrix::browser::FileDBType;
using sondrix::browser::FileList;

namespace {

// One version of a file; rows with the same uuid are versions of the same file. The fields with
// defaults come last, so that a row can stop early.
struct V {
    const char* uuid;
    qint64 version;
    const char* filename;
    int collected;  // seconds
    FileDBType type = FileDBType::UNKNOWN;
    qint64 ranking = 0;
    const char* name = nullptr;  // default: the file name
};

// Keeps the order of the rows, so tests may index the list by row. Each call creates new objects,
// so lists built from equal rows share no pointers.
FileList files(std::initializer_list<V> versions)
{
    FileList out;
    for (const auto& v : versions) {
        auto f = std::make_shared<FileDB>();
        f->uuid = QString::fromUtf8(v.uuid);
        f->versionId = v.version;
        f->filename = QString::fromUtf8(v.filename);
        f->name = QString::fromUtf8(v.name ? v.name : v.filename);
        f->collected = sondrix::rest::UtcDateTime::fromSecondsSinceEpoch(qint64(v.collected));
        f->type = v.type;
        f->ranking = v.ranking;
        out.push_back(f);
    }
    return out;
}

// "uuid:v1,v2 uuid:v3" for the groups.
std::string shape(const ds::FileGroups& groups)
{
    std::string out;
    for (const auto& [uuid, versions] : groups) {
        if (!out.empty()) {
            out += ' ';
        }
        out += uuid.toStdString() + ':';
        // A group whose versions were all dropped still prints its uuid and colon, as in "a:",
        // which tells an emptied group from an absent one.
        for (size_t i = 0; i < versions.size(); ++i) {
            out += (i ? "," : "") + std::to_string(versions[i]->versionId);
        }
    }
    return out;
}

// A null file becomes "none", so a missing result compares as text like any other. Otherwise the
// key is uuid, underscore and version id, as in "n_1".
std::string key(const ds::FileDBPtr& f)
{
    return f ? f->versionKey().toStdString() : "none";
}

TEST(FileGroupsTest, GroupsSortFilterAndDropDuplicateCacheVersions)
{
    using enum FileDBType;
    struct Case {
        const char* what;
        FileList list;
        bool showHidden;
        std::string expected;
    };
    // In the first case b was collected at 30 and 10 seconds; the 10 places it before a at 20,
    // while its versions are listed by id as 1,5. A file with only hidden versions vanishes from
    // the groups, but one that loses its versions as duplicate caches stays as an empty group.
    const Case cases[] = {
        {"earliest version places the file; versions by id",
         files({{"b", 5, "b.h5", 30}, {"a", 2, "a.h5", 20}, {"b", 1, "b.h5", 10}}), false, "b:1,5 a:2"},
        {"same collection time: by file name", files({{"z", 1, "z.txt", 10}, {"y", 1, "y.txt", 10}}), false, "y:1 z:1"},
        {"hidden versions left out",
         files({{"a", 1, "a", 1, UNKNOWN, -1}, {"a", 2, "a", 2}, {"b", 1, "b", 3, UNKNOWN, -1}}), false, "a:2"},
        {"hidden versions listed when asked", files({{"a", 1, "a", 1, UNKNOWN, -1}, {"b", 1, "b", 3, UNKNOWN, -1}}),
         true, "a:1 b:1"},
        {"a cache version of the data file's name goes",
         files(
             {{"a", 1, "m.h5", 1, HDF5_NETCDF}, {"a", 2, "m.h5", 2, HDF5_CACHE}, {"a", 3, "other.h5", 3, HDF5_CACHE}}),
         false, "a:1,3"},
        {"two cache versions of one name remove each other",
         files({{"a", 1, "c.h5", 1, HDF5_CACHE}, {"a", 2, "c.h5", 2, HDF5_CACHE}}), false, "a:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape(ds::groupFilesByUuid(c.list, c.showHidden)), c.expected) << c.what;
    }
}

// The table fixes the order of choice: the last viewed file if it is listed, then a match of the
// glob, then the newest data file, then the newest file of any type, and null for an empty list.
TEST(FileGroupsTest, FirstFileRule)
{
    using enum FileDBType;
    // Each rule picks a different file here: t is the last viewed, p matches the glob and n is the
    // only data file. Since t is newer than n, the answer n_1 shows that type counts before age.
    const auto pngAndData = files({{"p", 1, "a.png", 1}, {"n", 1, "b.h5", 2, HDF5_NETCDF}, {"t", 1, "c.txt", 3}});
    const auto png = sondrix::core::GlobPattern::parse(QStringLiteral("*.png"));
    const auto none = std::optional<sondrix::core::GlobPattern>();
    struct Case {
        const char* what;
        FileList list;
        std::optional<QString> lastViewed;
        std::optional<sondrix::core::GlobPattern> glob;
        std::string expected;
    };
    // Hidden versions are treated unevenly, although showHidden is false throughout: the glob can
    // still choose one (h_1), but a last viewed file that is hidden is passed over (t_1).
    const Case cases[] = {
        {"last viewed wins", pngAndData, QStringLiteral("t"), png, "t_1"},
        {"last viewed gone: the glob", pngAndData, QStringLiteral("gone"), png, "p_1"},
        {"no glob: the newest data file", pngAndData, std::nullopt, none, "n_1"},
        {"glob without a match: the newest data file", pngAndData, std::nullopt,
         sondrix::core::GlobPattern::parse(QStringLiteral("*.json")), "n_1"},
        {"no data file: the newest file", files({{"a", 1, "a.txt", 1}, {"b", 1, "b.txt", 2}, {"b", 4, "b.txt", 3}}),
         std::nullopt, none, "b_4"},
        {"a hidden version matching the glob is chosen",
         files({{"h", 1, "h.png", 1, UNKNOWN, -1}, {"t", 1, "t.txt", 2}}), std::nullopt, png, "h_1"},
        {"a hidden last-viewed file is not listed", files({{"h", 1, "h.txt", 1, UNKNOWN, -1}, {"t", 1, "t.txt", 2}}),
         QStringLiteral("h"), none, "t_1"},
        {"no files", FileList{}, QStringLiteral("x"), png, "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key(ds::firstFileToShow(c.list, false, c.lastViewed, c.glob)), c.expected) << c.what;
    }
}

TEST(FileGroupsTest, NextAndPreviousWrapAndSkipHiddenFiles)
{
    const auto list = files({{"a", 1, "a", 1}, {"b", 1, "b", 2}, {"b", 2, "b", 3}, {"c", 1, "c", 4}});
    const auto groups = ds::groupFilesByUuid(list, false);
    // A step lands on the latest version of the next file, so going on from a gives version 2 of
    // b, not version 1.
    EXPECT_EQ(key(ds::neighbourFile(groups, list[0].get(), 1)), "b_2");
    EXPECT_EQ(key(ds::neighbourFile(groups, list[3].get(), 1)), "a_1");
    EXPECT_EQ(key(ds::neighbourFile(groups, list[0].get(), -1)), "c_1");
    EXPECT_EQ(key(ds::neighbourFile(groups, nullptr, 1)), "none");

    // The nearest visible file, forward first, then backward.
    const auto hidden = files({{"a", 1, "a", 1},
                               {"b", 1, "b", 2},
                               {"c", 1, "c", 3, FileDBType::UNKNOWN, -1},
                               {"d", 1, "d", 4, FileDBType::UNKNOWN, -1},
                               {"d", 2, "d", 5}});
    // Hidden versions are grouped too, so nextVisibleFile itself has to pass over c and the first
    // version of d.
    const auto all = ds::groupFilesByUuid(hidden, true);
    EXPECT_EQ(key(ds::nextVisibleFile(all, QStringLiteral("b"))), "d_2");
    // The file given is no candidate itself, although d has a visible version. Nothing follows d,
    // so the search turns back, passes c and ends at b.
    EXPECT_EQ(key(ds::nextVisibleFile(all, QStringLiteral("d"))), "b_1");
    EXPECT_EQ(key(ds::nextVisibleFile(all, QStringLiteral("zz"))), "none");
}

TEST(FileGroupsTest, DifferencesAndLatestVersion)
{
    const auto a = files({{"a", 1, "a", 1}, {"a", 2, "a", 2}});
    auto b = files({{"a", 1, "a", 1}, {"a", 2, "a", 2}});
    EXPECT_FALSE(ds::areFilesDifferent(a, b));
    // Uuid and version id still match; a changed modification time alone makes the lists
    // different.
    b[1]->modified = sondrix::rest::UtcDateTime::fromSecondsSinceEpoch(qint64(99));
    EXPECT_TRUE(ds::areFilesDifferent(a, b));
    EXPECT_TRUE(ds::areFilesDifferent(a, files({{"a", 1, "a", 1}})));
    EXPECT_TRUE(ds::isLatestVersion(*a[1], a));
    EXPECT_FALSE(ds::isLatestVersion(*a[0], a));
    // The uuid does not occur in this list, and then the version does not count as the latest.
    EXPECT_FALSE(ds::isLatestVersion(*a[0], files({{"x", 1, "x", 1}})));
}

}  // namespace
