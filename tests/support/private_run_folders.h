#pragma once
// A test process's own HOME, XDG folders and temporary folder, made before anything else starts, so that no
// test (nor a program it starts) reads or writes the user's files or leaves anything in the shared
// temporary folder. Everything below it is removed when the process ends normally.
#include <QTemporaryDir>

namespace sondrix::testing {

class PrivateRunFolders {
public:
    // Exits the process when the folders cannot be made: a test run must never fall back to the real ones.
    PrivateRunFolders();
    PrivateRunFolders(const PrivateRunFolders&) = delete;
    PrivateRunFolders& operator=(const PrivateRunFolders&) = delete;

    QString path() const { return root_.path(); }

private:
    QTemporaryDir root_;
};

}  // namespace sondrix::testing
