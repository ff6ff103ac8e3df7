/*
 * Checks the running version against the published list, once at construction and again whenever
 * the check timer fires, and acts on the verdict. checkVersion awaits the connection test and the
 * fetch, then hands the list to decideVersionAction; the result opens the updates dialog, opens
 * the required-update dialog and starts the countdown, or does nothing. The countdown runs apart
 * from the dialog: tick lowers remaining_ and signals it, an open dialog shows it, and at the end
 * services_.shutdown is called.
 */
#include "ui/support/version_check.h"

#include <iostream>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/app_logger.h"
#include "core/conn_check.h"
#include "core/globals.h"
#include "core/semantic_version.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "ui/support/updates_dialog.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui {

namespace {

using core::SemanticVersion;

QLabel* plainLabel(const QString& text, QWidget* parent, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (bold) {
        setTextRole(l, TextRole::strong);
    }
    return l;
}

// "Label: " plain, the value bold, on one line.
QWidget* pair(const QString& name, const QString& value, QWidget* parent, bool boldValue)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(plainLabel(name, row));
    layout->addWidget(plainLabel(value, row, boldValue));
    layout->addStretch(1);
    return row;
}

}  // namespace

// A listed version is judged by its own entry: below the minimum it is not forced away unless a
// flag is set, and a deprecated one is forced even when it is the latest. With latest 2.0.0 and
// minimum 1.5.0, an unlisted 1.4.0 gives forceUpdate, an unlisted 1.6.0 offerUpdates and an
// unlisted 2.0.0 none.
VersionAction decideVersionAction(const QString& current, const client::SondrixVersionInfo& info)
{
    const client::SondrixVersion* entry = info.find(current);
    const SemanticVersion running = SemanticVersion::parse(current);
    // Parsed ahead of the checks, so a malformed latestVersion throws even for a version that
    // would be forced away; minimumSupportedVersion is parsed only for an unlisted one.
    const bool newer = running < SemanticVersion::parse(info.latestVersion);
    if (entry) {
        if (entry->forceUpdate || entry->deprecated) {
            return VersionAction::forceUpdate;
        }
    } else if (running < SemanticVersion::parse(info.minimumSupportedVersion)) {
        return VersionAction::forceUpdate;
    }
    return newer ? VersionAction::offerUpdates : VersionAction::none;
}

QString formatCountdown(int seconds)
{
    // Negative input is shown as zero. 299 gives 299 / 60 = 4 and 299 % 60 = 59, so "04:59"; 300
    // gives "05:00".
    seconds = std::max(seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

VersionCheckServices VersionCheckServices::defaults()
{
    VersionCheckServices s;
    s.isConnected = []() -> QCoro::Task<bool> {
        core::ConnCheck& watch = core::connCheck();
        co_await watch.checkConnectionPlus();
        co_return watch.status == core::ConnectionStatus::connected;
    };
    s.fetch = [] { return client::fetchSondrixVersionInfo(); };
    s.currentVersion = [] { return core::sondrixVersion(); };
    s.showUpdates = [](QWidget* context) { showUpdatesDialog(context); };
    s.shutdown = [] {
        // Closing the windows is only an attempt: an exception from it is logged, and quit() still
        // follows.
        try {
            QApplication::closeAllWindows();
        } catch (...) {
            core::logger().error(core::currentExceptionText() + QStringLiteral("\n"), std::nullopt,
                                 core::StackTrace::capture());
        }
        QCoreApplication::quit();
    };
    return s;
}

bool& VersionCheckerWidget::updatesDialogShown()
{
    // One flag for the whole process, shared by all checkers, so a second widget does not open the
    // updates dialog again. The returned reference lets a caller reset it.
    static bool shown = false;
    return shown;
}

VersionCheckerWidget::VersionCheckerWidget(QWidget* child, VersionCheckServices services, QWidget* parent)
    : QWidget(parent), child_(child), services_(std::move(services))
{
    setObjectName(QStringLiteral("VersionCheckerWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) {
        layout->addWidget(child_);
    }
    // Each service is filled in on its own, so a caller can replace just `fetch`. This has to
    // precede the first check, which calls the services without testing for empty functions.
    VersionCheckServices fallback = VersionCheckServices::defaults();
    if (!services_.isConnected) {
        services_.isConnected = fallback.isConnected;
    }
    if (!services_.fetch) {
        services_.fetch = fallback.fetch;
    }
    if (!services_.currentVersion) {
        services_.currentVersion = fallback.currentVersion;
    }
    if (!services_.showUpdates) {
        services_.showUpdates = fallback.showUpdates;
    }
    if (!services_.shutdown) {
        services_.shutdown = fallback.shutdown;
    }

    checkTimer_.setInterval(services_.checkIntervalMs);
    connect(&checkTimer_, &core::DelayTimer::timeout, this, [this] { core::detach(checkVersion()); });
    checkTimer_.start();
    // The timer waits a full interval before it first fires, so the first check is started by
    // hand. QCoro tasks start eagerly: it runs inside this constructor up to its first real
    // suspension.
    core::detach(checkVersion());
}

QCoro::Task<> VersionCheckerWidget::checkVersion()
{
    // The widget may be destroyed during either wait, so `self` is tested after each one before a
    // member is used.
    QPointer<VersionCheckerWidget> self(this);
    try {
        const bool connected = co_await services_.isConnected();
        if (!self || !connected) {
            co_return;
        }
        const client::SondrixVersionInfo info = co_await services_.fetch();
        if (!self) {
            co_return;
        }
        std::cout << "versionInfo: " << info.latestVersion.toStdString() << std::endl;
        switch (decideVersionAction(services_.currentVersion(), info)) {
            case VersionAction::forceUpdate:
                // An open dialog is left alone. After "OK" dialog_ is null and the next check
                // opens a new one, but countdown_ still exists, so the countdown is not started
                // over: with 240 seconds left the new dialog begins at "04:00".
                if (!dialog_) {
                    showUpdateRequiredDialog(info);
                    if (!countdown_) {
                        startCountdown();
                    }
                }
                break;
            case VersionAction::offerUpdates:
                if (!updatesDialogShown()) {
                    updatesDialogShown() = true;
                    services_.showUpdates(this);
                }
                break;
            case VersionAction::none:
                break;
        }
    } catch (...) {
        core::logger().error(
            QStringLiteral("Error checking version: ") + core::currentExceptionText() + QStringLiteral("\n"),
            std::nullopt, core::StackTrace::capture());
    }
}

void VersionCheckerWidget::startCountdown()
{
    // Not set back to null later: the pointer doubles as the mark that a countdown was started,
    // which checkVersion tests.
    countdown_ = new core::DelayTimer(this);
    countdown_->setInterval(countdownTickMs);
    connect(countdown_, &core::DelayTimer::timeout, this, &VersionCheckerWidget::tick);
    countdown_->start();
}

void VersionCheckerWidget::tick()
{
    // Tested before the decrement: from 300, the 300th call brings remaining_ to 0 and an open
    // dialog to "00:00", and the 301st stops the timer and shuts down. Stopping comes first so
    // that no further tick calls shutdown again.
    if (remaining_ <= 0) {
        countdown_->stop();
        core::logger().warning(QStringLiteral("Shutting down the app due to required update."));
        services_.shutdown();
        return;
    }
    --remaining_;
    emit remainingSecondsChanged(remaining_);
}

void VersionCheckerWidget::showUpdateRequiredDialog(const client::SondrixVersionInfo& info)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("UpdateRequiredDialog"));
    // Destroying the closed dialog sets the QPointer dialog_ to null, which is how checkVersion
    // learns that it is gone.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral(" Update Required"));
    // A click beside it or Escape never dismisses it: only "OK" does.
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(520, 360);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(plainLabel(QStringLiteral("Your application is out of date, and an update is required. This may "
                                                "be due to important security updates or other critical improvements."),
                                 content));
    column->addWidget(buildLatestVersionBlock(info, services_.currentVersion(), content));
    QLabel* countdown = plainLabel({}, content);
    countdown->setObjectName(QStringLiteral("countdown"));
    auto showRemaining = [countdown](int seconds) {
        countdown->setText(QStringLiteral("The app will shut down in ") + formatCountdown(seconds) +
                           QStringLiteral(" minutes."));
    };
    showRemaining(remaining_);
    // The label is the context object, so the connection ends when the dialog is destroyed and the
    // captured pointer is not used after that.
    connect(this, &VersionCheckerWidget::remainingSecondsChanged, countdown, showRemaining);
    column->addWidget(countdown);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog_ = dialog;
    // The countdown keeps running after "OK"; the next check shows the dialog again.
    dialog->open();
}

QWidget* buildLatestVersionBlock(const client::SondrixVersionInfo& info, const QString& current, QWidget* parent)
{
    const client::SondrixVersion* entry = info.find(info.latestVersion);
    if (!entry) {
        return plainLabel(QStringLiteral("Unable to get latest version information."), parent);
    }
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("latestVersion"));
    auto* layout = new QVBoxLayout(box);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addSpacing(20);
    layout->addWidget(pair(QStringLiteral("Current version: "), current, box, true));
    layout->addWidget(pair(QStringLiteral("Latest version: "), info.latestVersion, box, true));
    layout->addWidget(pair(QStringLiteral("Release date: "), entry->releaseDate, box, false));
    layout->addWidget(pair(QStringLiteral("Status: "), entry->status, box, false));
    layout->addWidget(plainLabel(QStringLiteral("Changelog:"), box, true));
    layout->addWidget(plainLabel(entry->changelog, box));
    if (!entry->features.isEmpty()) {
        layout->addWidget(plainLabel(QStringLiteral("New features:"), box, true));
        for (const QString& feature : entry->features) {
            layout->addWidget(plainLabel(QStringLiteral("• ") + feature, box));
        }
    }
    layout->addSpacing(20);
    // `whenEmpty` false gives null for a platform without downloads, and the block then ends
    // without a row.
    if (QWidget* downloads =
            buildDownloadButton(info.latestVersion, *entry, currentDownloadPlatform(), /*whenEmpty=*/false, box)) {
        layout->addWidget(downloads);
    }
    return box;
}

}  // namespace sondrix::ui
