#pragma once
// The link the program was started with (the platform passes the link that starts the application as its
// argument). It is kept until the home page's listener first subscribes in this process and is handed out
// to that subscription only: a later entry into the home page (after signing in again) does not see it.
// THREADING: main thread only.
#include <QString>

namespace sondrix::ui {

class LaunchLink {
public:
    // Empty texts keep nothing.
    void keep(const QString& link) { link_ = link; }
    // The kept link, once; empty afterwards and when none was kept.
    QString take()
    {
        QString link = link_;
        link_.clear();
        return link;
    }
    bool isPending() const { return !link_.isEmpty(); }

private:
    QString link_;
};

}  // namespace sondrix::ui
