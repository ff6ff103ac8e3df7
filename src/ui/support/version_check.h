#pragma once
// The version check around the sign-in and home routes: every 60 s (and once at the start) it compares the
// running version with the published version list. A version that may no longer run gets the modal "Update
// Required" dialog and the application ends after a 300-s countdown; a version with a newer release gets the
// updates dialog, once per run of the application.
// THREADING: main thread only (a widget).
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "client/version_info.h"
#include "core/delay_timer.h"

class QLabel;

namespace sondrix::ui {

enum class VersionAction { none, offerUpdates, forceUpdate };

// What the running version `current` must do. A listed version is forced away when it is deprecated or
// marked for a forced update; an unlisted one when it ranks below the minimum supported version; otherwise
// updates are offered when the latest version ranks above it. Throws when a version text is not a semantic
// version.
VersionAction decideVersionAction(const QString& current, const client::SondrixVersionInfo& info);

// "MM:SS", each part two digits.
QString formatCountdown(int seconds);

// Everything the check reaches outside itself; tests replace the parts they need.
struct VersionCheckServices {
    // Asks the connectivity watch to check now; true when connected afterwards.
    std::function<QCoro::Task<bool>()> isConnected;
    std::function<QCoro::Task<client::SondrixVersionInfo>()> fetch;
    std::function<QString()> currentVersion;
    std::function<void(QWidget*)> showUpdates;
    // Ends the application (after the warning is logged).
    std::function<void()> shutdown;
    int checkIntervalMs = 60000;

    // The connectivity watch, the published list, the running version, the updates dialog and the real exit.
    static VersionCheckServices defaults();
};

class VersionCheckerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int countdownSeconds = 300;
    static constexpr int countdownTickMs = 1000;

    // Services left empty fall back to their defaults.
    explicit VersionCheckerWidget(QWidget* child, VersionCheckServices services = {}, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

    // One check; never throws (failures are logged as "Error checking version: ...").
    QCoro::Task<> checkVersion();

    int remainingSeconds() const { return remaining_; }
    bool countdownRunning() const { return countdown_ != nullptr; }
    QDialog* updateRequiredDialog() const { return dialog_; }

    // Set once any checker has opened the updates dialog; kept for the run.
    static bool& updatesDialogShown();

signals:
    void remainingSecondsChanged(int seconds);

private:
    void startCountdown();
    void tick();
    void showUpdateRequiredDialog(const client::SondrixVersionInfo& info);

    QPointer<QWidget> child_;
    VersionCheckServices services_;
    core::DelayTimer checkTimer_;
    core::DelayTimer* countdown_ = nullptr;
    int remaining_ = countdownSeconds;
    QPointer<QDialog> dialog_;
};

// The block of the latest version inside the forced-update dialog, or "Unable to get latest version
// information." when the list does not describe it.
QWidget* buildLatestVersionBlock(const client::SondrixVersionInfo& info, const QString& current,
                                 QWidget* parent = nullptr);

}  // namespace sondrix::ui
