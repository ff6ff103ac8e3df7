/*
 * Checks which folder privateRuntimeFolder picks for runtime files: the one named by
 * XDG_RUNTIME_DIR if only the user can enter it, otherwise an own folder below TMPDIR, created
 * when missing. The own folder is refused, with a message, if it is open to others, is not a real
 * folder or belongs to another user. The fixture prepares both places in a temporary folder, and
 * the tests vary their state before asking.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/private_runtime.h"
#include "support/qt_print.h"

using namespace sondrix::core;

namespace {

// Points XDG_RUNTIME_DIR and TMPDIR at folders of the test and puts them back afterwards.
class PrivateRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedTmp_ = qgetenv("TMPDIR");
        // qgetenv returns an empty value for an unset variable too, so this flag tells TearDown
        // whether to restore or to unset.
        hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        runtime = root_.filePath(QStringLiteral("run"));
        tmp = root_.filePath(QStringLiteral("tmp"));
        ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(tmp).constData(), 0777), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        // Must equal the name the tested code builds, which carries the effective user id.
        fallback = tmp + QStringLiteral("/sondrix-") + QString::number(::geteuid());
    }
    void TearDown() override
    {
        if (hadRuntime_) {
            qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        qputenv("TMPDIR", savedTmp_);
    }
    // Uses lstat, so a link is judged itself and not its target. A missing path gives -1, which
    // equals no real mode.
    static int modeOf(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    }

    QString runtime;
    QString tmp;
    QString fallback;

private:
    QTemporaryDir root_;
    QByteArray savedRuntime_;
    QByteArray savedTmp_;
    bool hadRuntime_ = false;
};

TEST_F(PrivateRuntimeTest, TheUsersRuntimeFolderServesWhenItIsPrivate)
{
    EXPECT_EQ(privateRuntimeFolder(), runtime);
    EXPECT_FALSE(QFile::exists(fallback));
}

TEST_F(PrivateRuntimeTest, WithoutAPrivateRuntimeFolderAnOwnFolderIsMadeAndChecked)
{
    const struct {
        const char* name;
        void (*prepare)(const QString& runtime, const QString& fallback);
        bool usable;  // the fallback is used
    } cases[] = {
        {"runtime folder unset, no folder yet", [](const QString&, const QString&) { qunsetenv("XDG_RUNTIME_DIR"); },
         true},
        {"runtime folder open to others",
         [](const QString& run, const QString&) { ::chmod(QFile::encodeName(run).constData(), 0755); }, true},
        {"own folder left private by an earlier run",
         [](const QString&, const QString& own) {
             qunsetenv("XDG_RUNTIME_DIR");
             ::mkdir(QFile::encodeName(own).constData(), 0700);
         },
         true},
        {"own folder open to others",
         [](const QString&, const QString& own) {
             // The chmod after mkdir is needed because the umask cuts the mode given to mkdir:
             // with 022, 0777 becomes 0755. chmod sets the bits as given.
             qunsetenv("XDG_RUNTIME_DIR");
             ::mkdir(QFile::encodeName(own).constData(), 0700);
             ::chmod(QFile::encodeName(own).constData(), 0777);
         },
         false},
        {"own name is a link to a private folder",
         [](const QString& run, const QString& own) {
             qunsetenv("XDG_RUNTIME_DIR");
             // The target is the private runtime folder, so a check that followed the link would
             // accept it.
             QFile::link(run, own);
         },
         false},
        {"own name is a file",
         [](const QString&, const QString& own) {
             qunsetenv("XDG_RUNTIME_DIR");
             QFile f(own);
             (void)f.open(QIODevice::WriteOnly);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a file or link left by the case before; the next line clears a real folder. In
        // the other order, a link would lead the recursive removal into the runtime folder.
        QFile::remove(fallback);
        QDir(fallback).removeRecursively();
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        // Earlier cases unset the variable or opened the folder, so both are put back for each
        // case.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        c.prepare(runtime, fallback);
        QString problem;
        const std::optional<QString> folder = privateRuntimeFolder(&problem);
        if (c.usable) {
            EXPECT_EQ(folder, fallback);
            EXPECT_EQ(modeOf(fallback), 0700);
        } else {
            EXPECT_FALSE(folder.has_value()) << folder.value_or(QString()).toStdString();
            EXPECT_TRUE(problem.contains(fallback)) << problem.toStdString();
        }
    }
}

TEST_F(PrivateRuntimeTest, AFolderOfAnotherUserIsNotUsed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a folder of another user";
    }
    qunsetenv("XDG_RUNTIME_DIR");
    // The mode is right, which leaves the owner as the only reason to refuse.
    ASSERT_EQ(::mkdir(QFile::encodeName(fallback).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
    QString problem;
    EXPECT_FALSE(privateRuntimeFolder(&problem).has_value());
    EXPECT_TRUE(problem.contains(QStringLiteral("owned by user 65534"))) << problem.toStdString();
    // The same folder is judged for two users, so only the user id passed in can make the
    // difference.
    EXPECT_FALSE(isPrivateFolder(fallback, ::geteuid()));
    EXPECT_TRUE(isPrivateFolder(fallback, 65534));
}

}  // namespace
