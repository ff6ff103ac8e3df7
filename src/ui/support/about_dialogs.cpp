#include "ui/support/about_dialogs.h"

#include <iostream>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroProcess>

#include "client/server_info.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/license_registry.h"
#include "core/settings_manager.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "rest/http/http_types.h"
#include "ui/signin/url_openers.h"

namespace sondrix::ui {

namespace {

QDialog* modalDialog(QWidget* context, const QString& name, const QString& title)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    new QVBoxLayout(dialog);
    return dialog;
}

QPushButton* addAction(QDialogButtonBox* box, const QString& text)
{
    QPushButton* button = box->addButton(text, QDialogButtonBox::ActionRole);
    button->setAutoDefault(false);
    return button;
}

QLabel* selectable(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void logError()
{
    core::logger().error(core::currentExceptionText() + QStringLiteral("\n"), std::nullopt,
                         core::StackTrace::capture());
}

// A name that reaches the launch script as it is, but never one that could not be a name.
bool validEnvironmentName(const QString& name)
{
    if (name.isEmpty()) {
        return false;
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString releasesPageUrl()
{
    return rest::http::joinUrl(client::publishedBaseUrl(), QStringLiteral("/sondrix_releases.html"));
}

QString aboutServerText()
{
    return QStringLiteral("You are currently connected to server: ") +
           core::SettingsManager::getServerName().value_or(QStringLiteral("null")) + QStringLiteral(".");
}

QString aboutVersionText()
{
    return QStringLiteral("The current version of sondrix is:         \t\t\t\t") + core::sondrixVersion() +
           QStringLiteral(" .");
}

void showAboutDialog(QWidget* context)
{
    QDialog* dialog = modalDialog(context, QStringLiteral("AboutDialog"), QStringLiteral("About your sondrix"));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setMaximumWidth(600);
    scroll->setMinimumSize(480, 160);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(selectable(aboutServerText(), content));
    column->addSpacing(10);
    column->addWidget(selectable(aboutVersionText(), content));
    column->addSpacing(10);
    auto* releases = new QPushButton(QStringLiteral("View all sondrix Releases"), content);
    releases->setFlat(true);
    QObject::connect(releases, &QPushButton::clicked, releases,
                     [] { ssoUrlOpener().openUrl(QUrl(releasesPageUrl())); });
    column->addWidget(releases, 0, Qt::AlignLeft);
    scroll->setWidget(content);
    dialog->layout()->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(dialog);
    QObject::connect(addAction(buttons, QStringLiteral("Close")), &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<QDialog> about(dialog);
    QObject::connect(addAction(buttons, QStringLiteral("Show License")), &QPushButton::clicked, dialog,
                     [about] { showLicenseDialog(about); });
    dialog->layout()->addWidget(buttons);
    dialog->open();
}

LicenseContent::LicenseContent(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LicenseContent"));
    auto* layout = new QVBoxLayout(this);
    QFile file(QStringLiteral(":/LICENSE"));
    if (!file.open(QIODevice::ReadOnly)) {
        core::logger().error(
            QStringLiteral("Cannot read the licence text: ") + file.errorString() + QStringLiteral("\n"), std::nullopt,
            core::StackTrace::capture());
        layout->addWidget(selectable(QStringLiteral("Sorry, something went wrong."), this));
        return;
    }
    auto* text = new QPlainTextEdit(QString::fromUtf8(file.readAll()), this);
    text->setObjectName(QStringLiteral("licenseText"));
    text->setReadOnly(true);
    text->setMaximumWidth(800);
    text->setMinimumWidth(300);
    layout->addWidget(text);
}

void showLicenseDialog(QWidget* context)
{
    QDialog* dialog = modalDialog(context, QStringLiteral("LicenseDialog"), QStringLiteral("sondrix license"));
    dialog->layout()->addWidget(new LicenseContent(dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    QPointer<QDialog> self(dialog);
    QObject::connect(addAction(buttons, QStringLiteral("Show all licenses of used packages")), &QPushButton::clicked,
                     dialog, [self] { showAllLicenseDialog(self); });
    QObject::connect(addAction(buttons, QStringLiteral("Close")), &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    dialog->open();
}

void showAllLicenseDialog(QWidget* context)
{
    QDialog* dialog = modalDialog(context, QStringLiteral("AllLicensesDialog"), QStringLiteral("sondrix license"));
    auto* page = new QWidget(dialog);
    page->setFixedSize(800, 800);
    auto* column = new QVBoxLayout(page);
    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(page);
    icon->setPixmap(
        QPixmap(QStringLiteral(":/assets/tamsel.png")).scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    heading->addWidget(icon);
    heading->addWidget(selectable(QStringLiteral("License ") + core::sondrixVersion(), page));
    heading->addStretch(1);
    column->addLayout(heading);
    column->addWidget(selectable(QStringLiteral("Sondrix uses the packages below under their own licences."), page));
    QString all;
    for (const core::LicenseEntry& entry : core::LicenseRegistry::collect()) {
        all += entry.packages.join(QStringLiteral(", ")) + QStringLiteral("\n\n") + entry.text +
               QStringLiteral("\n\n----------------------------------------\n\n");
    }
    auto* text = new QPlainTextEdit(all, page);
    text->setObjectName(QStringLiteral("allLicenses"));
    text->setReadOnly(true);
    column->addWidget(text);
    dialog->layout()->addWidget(page);
    auto* buttons = new QDialogButtonBox(dialog);
    QObject::connect(addAction(buttons, QStringLiteral("Close")), &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    dialog->open();
}

SyncAgentPage::SyncAgentPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SyncAgentPage"));
    setMinimumWidth(400);
    setMaximumWidth(800);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Python Environment"), this));
    environment_ = new QLineEdit(QStringLiteral("base"), this);
    environment_->setPlaceholderText(QStringLiteral("Enter the name of the Python environment"));
    column->addWidget(environment_);
    column->addSpacing(16);
    launch_ = new QPushButton(QStringLiteral("Launch Python Sync"), this);
    connect(launch_, &QPushButton::clicked, this, [this] { core::detach(launchSync()); });
    column->addWidget(launch_);
    column->addSpacing(16);
    output_ = selectable({}, this);
    output_->setObjectName(QStringLiteral("output"));
    column->addWidget(output_);
    column->addStretch(1);
}

SyncAgentPage::~SyncAgentPage() = default;

QString SyncAgentPage::outputText() const
{
    return output_->text();
}

void SyncAgentPage::setRunning(bool running)
{
    running_ = running;
    launch_->setEnabled(!running);
    launch_->setText(running ? QStringLiteral("Starting...") : QStringLiteral("Launch Python Sync"));
}

QCoro::Task<> SyncAgentPage::launchSync()
{
    if (running_) {
        co_return;
    }
    QPointer<SyncAgentPage> self(this);
    setRunning(true);
    output_->clear();
    QString text;
    try {
        const QString environment = environment_->text();
        if (!validEnvironmentName(environment)) {
            throw std::runtime_error("Enter the name of a Python environment (no line breaks or control characters).");
        }
        // A private folder of our own, never a fixed name in the shared temporary folder that another user
        // could have put there first.
        if (!scriptDir_) {
            scriptDir_ = std::make_unique<QTemporaryDir>();
        }
        if (!scriptDir_->isValid()) {
            throw std::runtime_error("Cannot create a temporary folder for the launch script.");
        }
        const QString scriptPath = scriptDir_->filePath(QStringLiteral("launch_sync.sh"));
        QFile asset(QStringLiteral(":/assets/scripts/launch_sync.sh"));
        if (!asset.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("Cannot read the launch script: " + asset.errorString().toStdString());
        }
        QFile::remove(scriptPath);
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly) || script.write(asset.readAll()) < 0) {
            throw std::runtime_error("Cannot write the launch script: " + script.errorString().toStdString());
        }
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QProcess process;
        // The name is one argument of its own: no shell of ours ever reads it.
        const QString program = QStringLiteral("bash");
        const QStringList arguments{scriptPath, environment};
        const bool started = co_await qCoro(process).start(program, arguments, QIODevice::ReadOnly);
        if (!started) {
            throw std::runtime_error("Cannot start bash: " + process.errorString().toStdString());
        }
        co_await qCoro(process).waitForFinished(std::chrono::minutes(5));
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        std::cout << "Exit code: " << process.exitCode() << "\n"
                  << out.toStdString() << "\n"
                  << err.toStdString() << std::endl;
        text = QStringLiteral("Launch command executed. \nThe python sync GUI will pop up in a moment. \n") + out +
               QStringLiteral("\n") + err;
    } catch (...) {
        logError();
        text = QStringLiteral("Error: ") + core::currentExceptionText();
    }
    if (!self) {
        co_return;  // the dialog went while the script ran; its result is dropped
    }
    output_->setText(text);
    setRunning(false);
    emit finished();
}

void showSyncDialog(QWidget* context)
{
    QDialog* dialog = modalDialog(context, QStringLiteral("SyncAgentDialog"), QStringLiteral("Python sync agent"));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new SyncAgentPage(scroll));
    dialog->layout()->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(dialog);
    QObject::connect(addAction(buttons, QStringLiteral("Close")), &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    dialog->open();
}

}  // namespace sondrix::ui
