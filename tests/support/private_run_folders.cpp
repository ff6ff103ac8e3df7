/*
 * Builds a folder tree under a uniquely named root and points the process's environment variables
 * at it. The root is made first, while TMPDIR still has its old value, so it lies in the usual
 * temporary folder. Construct this before code that reads the variables, since values already read
 * don't change.
 */
#include "support/private_run_folders.h"

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>

namespace sondrix::testing {

PrivateRunFolders::PrivateRunFolders() : root_(QDir::tempPath() + QStringLiteral("/sondrix-test-XXXXXX"))
{
    if (!root_.isValid()) {
        std::fprintf(stderr, "cannot make the test's private folder: %s\n", qPrintable(root_.errorString()));
        std::exit(2);
    }
    struct Folder {
        const char* variable;
        const char* name;
    };
    static constexpr Folder folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
    };
    for (const Folder& f : folders) {
        const QString path = root_.filePath(QString::fromLatin1(f.name));
        // Makes missing parents too, and succeeds when the folder already exists.
        if (!QDir().mkpath(path)) {
            std::fprintf(stderr, "cannot make the test's private folder %s\n", qPrintable(path));
            std::exit(2);
        }
        // The runtime folder must be private to the user, or Qt ignores it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(f.variable, QFile::encodeName(path));
    }
}

}  // namespace sondrix::testing
