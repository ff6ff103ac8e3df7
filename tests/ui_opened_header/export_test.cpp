// Saving a dataset's files into the Downloads folder: the names given to the copies (safe, unique, inside the
// target folder), the closing messages, and the copies themselves.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "opened_fixtures.h"
#include "ui/opened/header/dataset_options.h"

namespace sondrix::browser::testing {
namespace {

using ui::opened::DatasetOptions;
using ui::opened::exportFolderName;
using ui::opened::ExportOutcome;
using ui::opened::exportTargetPath;
using ui::opened::resolveFilesForExport;

// One row of a case table. The `file` number, not the filename, decides which rows are versions of
// one file, because the uuid is made from it.
struct Version {
    int file;
    const char* filename;
    qint64 version;
};

// Builds a dataset in memory from the rows. The files the record came with are dropped first, so
// the list holds exactly the given rows in the given order. No bytes exist for them, which is
// enough for naming tests but not for copying.
DatasetDBPtr datasetOf(const std::vector<Version>& versions)
{
    auto d = DatasetDB::fromRemoteDataset(record({.uuid = uid(1)}));
    d->files.clear();
    for (const auto& v : versions) {
        auto f = std::make_shared<FileDB>();
        f->uuid = uid(v.file, 0xb);
        f->filename = QString::fromUtf8(v.filename);
        f->versionId = v.version;
        d->files.push_back(f);
    }
    return d;
}

// Keeps the resolver's order, because the order decides which file gets the plain name and which
// gets a suffix.
QStringList namesOf(const DatasetDB& d, bool latestOnly)
{
    QStringList out;
    for (const auto& e : resolveFilesForExport(d, latestOnly)) {
        out << e.name;
    }
    return out;
}

TEST(ExportNames, AreSafeUniqueAndVersioned)
{
    // Names are given out one after another, and each has to differ from those given before it.
    // With notes_2.txt, notes.txt, notes.txt the third file finds notes.txt taken, then
    // notes_2.txt taken too, and ends as notes_3.txt. With notes.txt, notes.txt, notes_2.txt the
    // third file's own name has been used up, so it becomes notes_2_2.txt.
    const struct {
        const char* what;
        std::vector<Version> files;
        // When false, older versions are exported as well. Versions 1, 3, 2 of data.h5 are sorted
        // to 3, 2, 1: the newest keeps the plain name and the others get _v2 and _v1 before the
        // extension, or at the end when there is none.
        bool latestOnly;
        // Folder parts are cut off, with either kind of slash. A name of dots leaves nothing
        // usable and falls back to "file", which is then made unique like any other name.
        QStringList expected;
    } cases[] = {
        {"versions newest first",
         {{1, "data.h5", 1}, {1, "data.h5", 3}, {1, "data.h5", 2}},
         false,
         {"data.h5", "data_v2.h5", "data_v1.h5"}},
        {"latest only", {{1, "data.h5", 1}, {1, "data.h5", 3}}, true, {"data.h5"}},
        {"same name, different files",
         {{1, "notes.txt", 1}, {2, "notes.txt", 1}, {3, "notes.txt", 1}},
         true,
         {"notes.txt", "notes_2.txt", "notes_3.txt"}},
        {"no extension", {{1, "README", 5}, {1, "README", 4}}, false, {"README", "README_v4"}},
        {"generated name equals another file's own",
         {{1, "data.h5", 2}, {1, "data.h5", 1}, {2, "data_v1.h5", 1}},
         false,
         {"data.h5", "data_v1.h5", "data_v1_2.h5"}},
        {"a suffixed name that is taken is checked again",
         {{1, "notes_2.txt", 1}, {2, "notes.txt", 1}, {3, "notes.txt", 1}},
         true,
         {"notes_2.txt", "notes.txt", "notes_3.txt"}},
        {"a later own name already given as a suffix",
         {{1, "notes.txt", 1}, {2, "notes.txt", 1}, {3, "notes_2.txt", 1}},
         true,
         {"notes.txt", "notes_2.txt", "notes_2_2.txt"}},
        {"parent steps", {{1, "../../.bashrc", 1}}, true, {".bashrc"}},
        {"absolute path", {{1, "/etc/passwd", 1}}, true, {"passwd"}},
        {"backslashes", {{1, "..\\..\\evil.bat", 1}}, true, {"evil.bat"}},
        {"only dots", {{1, "..", 1}, {2, ".", 1}}, true, {"file", "file_2"}},
        {"traversal in an older version", {{1, "../x.h5", 2}, {1, "../x.h5", 1}}, false, {"x.h5", "x_v1.h5"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(*datasetOf(c.files), c.latestOnly), c.expected) << c.what;
    }
}

TEST(ExportNames, TargetPathsStayInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Unlike the resolver, which cleans a name, this function refuses one that is not a single
    // plain path component. A backslash is refused too, although some platforms allow it in a file
    // name.
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {{"a.txt", true}, {"../a.txt", false}, {"/etc/passwd", false}, {"", false},
                 {".", false},    {"..", false},       {"a\\b", false},        {"line\nbreak", false}};
    for (const auto& c : cases) {
        const auto path = exportTargetPath(folder, QString::fromUtf8(c.name));
        EXPECT_EQ(path.has_value(), c.accepted) << c.name;
        if (path) {
            // Comparing the parent folder shows that the copy lands directly in the target, not in
            // a subfolder or beside it.
            EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        }
    }
}

TEST(ExportNames, FolderNameReplacesReservedCharacters)
{
    auto d = DatasetDB::fromRemoteDataset(record({.uuid = uid(1), .name = "A/B: C*?\"<>|\\"}));
    // Slash, colon and the seven characters after the C each become one underscore, while spaces
    // stay. The uuid without dashes keeps datasets of the same name in separate folders.
    EXPECT_EQ(exportFolderName(*d), QStringLiteral("A_B_ C_______ - ") + QString(uid(1)).remove(QLatin1Char('-')));
}

TEST(ExportOutcomeText, SaysHowManyWereSaved)
{
    const QString p = QStringLiteral("/home/u/Downloads/x");
    // An error is reported as soon as fewer files are saved than there were, so 0 of 0 is not one.
    // The failed count in the text is the difference: 3 - 1 gives "2 could not be saved".
    const struct {
        int saved;
        int total;
        bool error;
        QString text;
    } cases[] = {
        {3, 3, false, QStringLiteral("Files saved to /home/u/Downloads/x")},
        {1, 3, true, QStringLiteral("Saved 1 of 3 files to /home/u/Downloads/x; 2 could not be saved (see the log)")},
        {0, 2, true, QStringLiteral("Error saving files: none of the 2 files could be saved to /home/u/Downloads/x")},
        {0, 0, false, QStringLiteral("No files to save")},
    };
    for (const auto& c : cases) {
        const ExportOutcome o{c.saved, c.total, p};
        EXPECT_EQ(o.text(), c.text);
        EXPECT_EQ(o.isError(), c.error) << c.saved << "/" << c.total;
    }
}

// Runs the export against real files, with the Downloads folder looked up below the HOME of the
// test process.
class ExportTest : public OpenedDatasetTest {
protected:
    // Reads HOME at the time of the call and creates nothing, so a test that needs the folder
    // beforehand has to make it.
    QString targetFolder(const DatasetDB& d) const
    {
        return QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("Downloads/") + exportFolderName(d));
    }
    // A file that cannot be opened reads as empty, so a missing copy fails the comparison with the
    // non-empty bytes used here.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ExportTest, AllVersionsAreCopiedWithFreshTimes)
{
    auto d = storedDataset("A/B: C");
    const auto first = addLocalVersion(d, QStringLiteral("data.h5"), 1, "one");
    // Passing the first file's uuid makes this version 2 of the same file instead of another file
    // of the same name.
    addLocalVersion(d, QStringLiteral("data.h5"), 2, "two", first->uuid);
    // The stored filename carries a parent step, to show that a real export drops it and still
    // finds the source bytes.
    addLocalVersion(d, QStringLiteral("../notes.txt"), 1, "notes");
    // The versions were written to the database, not to `d`, so its file list is counted after
    // this update.
    run(d->updateLocalDs());
    ASSERT_EQ(d->files.size(), 3u);

    // Two seconds of slack, because a file system may store times more coarsely than the clock
    // reports them.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    DatasetOptions options(d, nullptr, nullptr);
    const auto text = run(options.onItemSelected(QStringLiteral("all")));
    const QString folder = targetFolder(*d);
    EXPECT_TRUE(folder.contains(QStringLiteral("/Downloads/A_B_ C - ")));
    EXPECT_EQ(text, QStringLiteral("Files saved to ") + folder);
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("data.h5"))), QByteArray("two"));
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("data_v1.h5"))), QByteArray("one"));
    EXPECT_EQ(read(QDir(folder).filePath(QStringLiteral("notes.txt"))), QByteArray("notes"));
    EXPECT_GE(QFileInfo(QDir(folder).filePath(QStringLiteral("data.h5"))).lastModified(), before);
    // The exact count shows that no two versions overwrote each other and that no additional copy
    // was made.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

TEST_F(ExportTest, AMissingLocalCopyMakesAPartialSaveAndNoneSavedIsAnError)
{
    auto d = storedDataset();
    const auto kept = addLocalVersion(d, QStringLiteral("kept.txt"), 1, "kept");
    const auto lost = addLocalVersion(d, QStringLiteral("lost.txt"), 1, "lost");
    run(d->updateLocalDs());
    // Location of the stored bytes of one version, so that a test can take them away behind the
    // database's back.
    const auto pathOf = [&](const std::shared_ptr<FileDB>& f) {
        return DatasetUtils::makeFilePath(d->scopeUuid, d->uuid, f->uuid, f->versionId, f->filename);
    };
    // Only the bytes go; the database entry stays. The file therefore still counts towards the
    // total of 2.
    ASSERT_TRUE(QFile::remove(pathOf(lost)));

    DatasetOptions options(d, nullptr, nullptr);
    const QString folder = targetFolder(*d);
    EXPECT_EQ(
        run(options.onItemSelected(QStringLiteral("latest"))),
        QStringLiteral("Saved 1 of 2 files to ") + folder + QStringLiteral("; 1 could not be saved (see the log)"));
    EXPECT_TRUE(appLog().contains(QStringLiteral("Error copying file lost.txt")));

    // kept.txt was already copied to the folder by the first export. With its source gone it still
    // counts as not saved, since the count is of copies made in this run.
    ASSERT_TRUE(QFile::remove(pathOf(kept)));
    EXPECT_EQ(run(options.onItemSelected(QStringLiteral("latest"))),
              QStringLiteral("Error saving files: none of the 2 files could be saved to ") + folder);
}

TEST_F(ExportTest, TheCurrentFileReplacesALinkInsteadOfWritingThroughIt)
{
    auto d = storedDataset();
    const auto file = addLocalVersion(d, QStringLiteral("shown.txt"), 1, "shown");
    run(d->updateLocalDs());
    const QString folder = targetFolder(*d);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = writeSource(QStringLiteral("outside.txt"), "precious");
    // A link sits where the copy will go. Opening that path for writing would follow it and
    // overwrite outside.txt, so the export has to replace the link itself.
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("shown.txt"))));

    // The second argument is the shown file, which is what "current" saves.
    DatasetOptions options(d, d->files.front(), nullptr);
    EXPECT_EQ(run(options.onItemSelected(QStringLiteral("current"))), QStringLiteral("Saved to ") + folder);
    const QFileInfo copy(QDir(folder).filePath(QStringLiteral("shown.txt")));
    EXPECT_FALSE(copy.isSymLink());
    EXPECT_EQ(read(copy.filePath()), QByteArray("shown"));
    // Together with the two checks above: the copy is a regular file with the new bytes, and the
    // link's former target is untouched.
    EXPECT_EQ(read(outside), QByteArray("precious"));

    // Without a shown file, or with an entry that is none of the three, nothing is saved or shown.
    DatasetOptions none(d, nullptr, nullptr);
    EXPECT_EQ(run(none.onItemSelected(QStringLiteral("current"))), std::nullopt);
    EXPECT_EQ(run(none.onItemSelected(QStringLiteral("other"))), std::nullopt);
}

TEST_F(ExportTest, WithoutHomeNothingHappens)
{
    auto d = storedDataset();
    const QByteArray savedHome = qgetenv("HOME");
    qunsetenv("HOME");
    DatasetOptions options(d, nullptr, nullptr);
    // The result is kept and checked later, so that HOME is back in place before any expectation
    // runs.
    const auto text = run(options.onItemSelected(QStringLiteral("all")));
    qputenv("HOME", savedHome);
    EXPECT_EQ(text, std::nullopt);
    // Looks below the saved home, because the folder must not have been created there either.
    EXPECT_FALSE(QFileInfo::exists(QDir(QString::fromLocal8Bit(savedHome)).filePath(QStringLiteral("Downloads"))));
}

}  // namespace
}  // namespace sondrix::browser::testing
