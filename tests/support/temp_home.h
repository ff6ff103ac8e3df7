#pragma once
// Every test gets its own HOME (a fresh temporary folder), so the base folder and everything below it
// starts empty and nothing leaks between tests or into the real home. The process-wide services whose state
// comes from HOME (folders, logs, settings, stores, stored sign-in, local database) are forgotten when the
// test home is made and when it goes, so a test starts and ends without them, whichever the binary links.
#include <memory>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sondrix::testing {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    // $HOME/Library/Containers/com.tamsel.sondrix/Data/tamsel
    QString basePath() const;

private:
    QTemporaryDir dir_;
    QByteArray previousHome_;
    bool hadHome_ = false;
};

// As after a restart of the program: the files under HOME stay, every service that read them forgets what it
// read (and its test hooks), and the next use reads them afresh.
void restartServices();

// A fixture that points HOME at a fresh folder for each test.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

}  // namespace sondrix::testing
