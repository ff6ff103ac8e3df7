#pragma once
// The about, licence and sync-agent dialogs of the options menu.
// THREADING: main thread only (widgets).
#include <memory>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTemporaryDir;

namespace sondrix::ui {

// The public release-notes page: the published-files host and "/sondrix_releases.html".
QString releasesPageUrl();

// The texts of the about dialog's content, in order (for the dialog and its tests).
QString aboutServerText();
QString aboutVersionText();

// Each opens its modal dialog over `context` and returns at once.
void showAboutDialog(QWidget* context);
void showLicenseDialog(QWidget* context);
void showAllLicenseDialog(QWidget* context);
void showSyncDialog(QWidget* context);

// The application's licence text from its assets, or "Sorry, something went wrong." when it cannot be read.
class LicenseContent : public QWidget {
    Q_OBJECT
public:
    explicit LicenseContent(QWidget* parent = nullptr);
};

// Starts the platform's Python sync agent in the named environment through the bundled launch script, run
// from a private copy with the name as its own argument.
class SyncAgentPage : public QWidget {
    Q_OBJECT
public:
    explicit SyncAgentPage(QWidget* parent = nullptr);
    ~SyncAgentPage() override;

    QLineEdit* environmentField() const { return environment_; }
    QPushButton* launchButton() const { return launch_; }
    QString outputText() const;
    bool running() const { return running_; }

    QCoro::Task<> launchSync();

signals:
    void finished();

private:
    void setRunning(bool running);

    QLineEdit* environment_ = nullptr;
    QPushButton* launch_ = nullptr;
    QLabel* output_ = nullptr;
    bool running_ = false;
    std::unique_ptr<QTemporaryDir> scriptDir_;
};

}  // namespace sondrix::ui
