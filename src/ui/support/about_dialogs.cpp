/*
 * Builds the about, licence and sync agent dialogs. Each show function takes a dialog from
 * modalDialog(), fills its layout, adds its buttons and calls open(), which returns at once; the
 * dialog then lives until it is closed and deletes itself. The about dialog leads to the licence
 * dialog and that one to the list of all licences, each the parent of the next. SyncAgentPage runs
 * a script in a coroutine that may outlast its dialog, so it checks for itself before showing a
 * result.
 */
#include "ui/support/about_dialogs.h"

#include <algorithm>
#include <iostream>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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
#include "ui/widgets/click_outside.h"

namespace sondrix::ui {

namespace {

// The dialog is created on the heap and deletes itself on close, so a caller must not keep a plain
// pointer to it past open().
QDialog* modalDialog(QWidget* context, const QString& name, const QString& title)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // Installs itself as the dialog's layout; callers reach it through dialog->layout().
    new QVBoxLayout(dialog);
    return dialog;
}

// An ActionRole button triggers neither accepted() nor rejected() of the box, so callers connect
// clicked() themselves, for Close as well. Without auto-default, Enter does not press it.
QPushButton* addAction(QDialogButtonBox* box, const QString& text)
{
    QPushButton* button = box->addButton(text, QDialogButtonBox::ActionRole);
    button->setAutoDefault(false);
    return button;
}

QLabel* selectable(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from reading markup in texts that come from settings, script output or
    // errors.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Reads the exception being handled, so call it only from inside a catch block.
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
        // Line feeds, tabs and other control characters fall under Other_Control. The two Unicode
        // separators have categories of their own and need their own tests. "my env" is accepted
        // with its space, while "a" and "b" with a line feed between them are refused.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// The least width (up to `most`) at which a wrapping label keeps its text on one line, measured by the label
// itself (its tab stops are those of its text layout).
int naturalWidth(const QLabel* label, int most = 600)
{
    // At 10000 px nothing wraps, so this is the height of the unwrapped text. The loop tries 200,
    // 210, 220 and so on until the label is no taller than that: a text that needs 437 px gives
    // 440, one that needs 120 gives 200, and one that needs 595 gives `most`.
    const int oneLine = label->heightForWidth(10000);
    for (int width = 200; width < most; width += 10) {
        if (label->heightForWidth(width) <= oneLine) {
            return width;
        }
    }
    return most;
}

}  // namespace

QString releasesPageUrl()
{
    return rest::http::joinUrl(client::publishedBaseUrl(), QStringLiteral("/sondrix_releases.html"));
}

QString aboutServerText()
{
    // With no stored server name the sentence ends in "null.".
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
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    // The texts take the column's width (a left alignment would shrink them to a narrow wrapped column).
    QLabel* server = selectable(aboutServerText(), content);
    QLabel* version = selectable(aboutVersionText(), content);
    column->addWidget(server);
    column->addSpacing(10);
    column->addWidget(version);
    column->addSpacing(10);
    auto* releases = new QPushButton(QStringLiteral("View all sondrix Releases"), content);
    releases->setFlat(true);
    QObject::connect(releases, &QPushButton::clicked, releases,
                     [] { ssoUrlOpener().openUrl(QUrl(releasesPageUrl())); });
    column->addWidget(releases, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(content);
    // Wide enough for each text on its line, at most 600 px.
    const QMargins margins = column->contentsMargins();
    // The wider text decides. With 440 px of text, margins of 11 on each side and a 16 px scroll
    // bar the sum is 478, which the clamp raises to 480; with 600 px of text it is 638, cut to
    // 600. Counting the scroll bar keeps the text from wrapping when the bar appears.
    const int textWidth = std::max(naturalWidth(server), naturalWidth(version)) + margins.left() + margins.right() +
                          scroll->verticalScrollBar()->sizeHint().width();
    scroll->setMinimumWidth(std::clamp(textWidth, 480, 600));
    scroll->setMaximumWidth(600);
    // At least 160 px high, and otherwise as high as the content asks for, so the texts normally
    // show without scrolling.
    scroll->setMinimumHeight(std::max(160, content->sizeHint().height()));
    dialog->layout()->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(dialog);
    QObject::connect(addAction(buttons, QStringLiteral("Close")), &QPushButton::clicked, dialog, &QDialog::reject);
    // Passed on as the parent of the licence dialog, so deleting the about dialog takes an open
    // licence dialog with it.
    QPointer<QDialog> about(dialog);
    QObject::connect(addAction(buttons, QStringLiteral("Show License")), &QPushButton::clicked, dialog,
                     [about] { showLicenseDialog(about); });
    dialog->layout()->addWidget(buttons);
    closeOnClickOutside(dialog);
    // Does not wait for the user: code after this line would run while the dialog is still open.
    dialog->open();
}

// Shows the licence from the application's resources. If that cannot be read, the widget holds
// only an apology and has no "licenseText" child, so a lookup of that name can come back null.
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
    const QString licence = QString::fromUtf8(file.readAll());
    auto* text = new QPlainTextEdit(licence, this);
    text->setObjectName(QStringLiteral("licenseText"));
    text->setReadOnly(true);
    text->setMaximumWidth(800);
    // Opens wide enough for its longest line (up to 800 px, wrapped beyond) and tall enough to read.
    const QFontMetrics metrics(text->font());
    int longest = 0;
    // Measured in pixels, not characters, since in a proportional font the line with the most
    // characters need not be the widest.
    for (const QString& line : licence.split(QLatin1Char('\n'))) {
        longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    // What the editor needs beside the text: its frame and document margin on both sides, the
    // scroll bar and 4 px to spare. With a frame of 1, a margin of 4 and a 16 px bar that is 30,
    // so a longest line of 560 px gives a width of 590.
    const int chrome = 2 * text->frameWidth() + text->verticalScrollBar()->sizeHint().width() +
                       2 * static_cast<int>(text->document()->documentMargin()) + 4;
    text->setMinimumWidth(std::clamp(longest + chrome, 300, 800));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 800;
    // At most six tenths of the usable screen height: 1080 px would allow 648, so 560 is used,
    // while 700 px gives 420. With no screen the assumed 800 gives 480.
    text->setMinimumHeight(std::min(560, available * 6 / 10));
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
    closeOnClickOutside(dialog);
    dialog->open();
}

// Lists every registered licence in one read-only text on a page of fixed size, so a long list
// scrolls inside the editor and does not stretch the dialog.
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
    // Each entry becomes its package names joined by commas, a blank line, the licence text and a
    // dashed line, which also follows the last entry.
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
    closeOnClickOutside(dialog);
    dialog->open();
}

SyncAgentPage::SyncAgentPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SyncAgentPage"));
    setMinimumWidth(400);
    setMaximumWidth(800);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Python Environment"), this));
    // The preset name passes the name check, so the script can be launched without typing.
    environment_ = new QLineEdit(QStringLiteral("base"), this);
    environment_->setPlaceholderText(QStringLiteral("Enter the name of the Python environment"));
    column->addWidget(environment_);
    column->addSpacing(16);
    launch_ = new QPushButton(QStringLiteral("Launch Python Sync"), this);
    // The coroutine is detached: nobody awaits it, so launchSync() turns its failures into text on
    // the page.
    connect(launch_, &QPushButton::clicked, this, [this] { core::detach(launchSync()); });
    column->addWidget(launch_);
    column->addSpacing(16);
    output_ = selectable({}, this);
    output_->setObjectName(QStringLiteral("output"));
    column->addWidget(output_);
    column->addStretch(1);
}

// Destroys scriptDir_ as well, and a QTemporaryDir removes its folder, with the script in it, by
// default.
SyncAgentPage::~SyncAgentPage() = default;

QString SyncAgentPage::outputText() const
{
    return output_->text();
}

// running_ is what launchSync() tests; the disabled button and its caption only show that state.
void SyncAgentPage::setRunning(bool running)
{
    running_ = running;
    launch_->setEnabled(!running);
    launch_->setText(running ? QStringLiteral("Starting...") : QStringLiteral("Launch Python Sync"));
}

// Copies the script out of the resources, runs it with the typed environment name and shows the
// outcome. Each failed step throws, so the one catch block below logs it and makes its message the
// text shown, and success and failure end in the same last steps.
QCoro::Task<> SyncAgentPage::launchSync()
{
    // The test and setRunning(true) come before the first wait, so on the single main thread no
    // second launch can slip in between.
    if (running_) {
        co_return;
    }
    QPointer<SyncAgentPage> self(this);
    setRunning(true);
    output_->clear();
    QString text;
    try {
        // Members are read only up to the start of the process. From the first wait on the page
        // may be gone, so the code works on locals until `self` has been checked.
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
        // The script is copied to a real file because bash cannot read a path inside Qt's
        // resources.
        const QString scriptPath = scriptDir_->filePath(QStringLiteral("launch_sync.sh"));
        QFile asset(QStringLiteral(":/assets/scripts/launch_sync.sh"));
        if (!asset.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("Cannot read the launch script: " + asset.errorString().toStdString());
        }
        // A second launch from the same page finds the copy of the first one here; removing it
        // makes the next open create a new file. On the first launch there is nothing to remove,
        // and the result is ignored.
        QFile::remove(scriptPath);
        QFile script(scriptPath);
        // write() returns -1 on failure. The open has to succeed first, which the order of the two
        // tests ensures.
        if (!script.open(QIODevice::WriteOnly) || script.write(asset.readAll()) < 0) {
            throw std::runtime_error("Cannot write the launch script: " + script.errorString().toStdString());
        }
        // Closing writes out what QFile still buffers; bash could otherwise read an incomplete
        // script.
        script.close();
        // Read, write and execute for the owner, nothing for group and others.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QProcess process;
        // The name is one argument of its own: no shell of ours ever reads it.
        const QString program = QStringLiteral("bash");
        // bash takes the first argument as the script to run and passes the second to it as $1, so
        // "my env" arrives whole, with its space.
        const QStringList arguments{scriptPath, environment};
        const bool started = co_await qCoro(process).start(program, arguments, QIODevice::ReadOnly);
        // False when the program could not be started, for example because no bash is found on the
        // path.
        if (!started) {
            throw std::runtime_error("Cannot start bash: " + process.errorString().toStdString());
        }
        // Suspends this coroutine and not the main thread, so the window keeps responding for the
        // up to five minutes this may take.
        co_await qCoro(process).waitForFinished(std::chrono::minutes(5));
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // The exit code goes to the console only; the page gets the output and the error text
        // below a fixed notice.
        std::cout << "Exit code: " << process.exitCode() << "\n"
                  << out.toStdString() << "\n"
                  << err.toStdString() << std::endl;
        text = QStringLiteral("Launch command executed. \nThe python sync GUI will pop up in a moment. \n") + out +
               QStringLiteral("\n") + err;
    } catch (...) {
        // Both calls need the exception that is being handled, so they have to stay inside this
        // block.
        logError();
        text = QStringLiteral("Error: ") + core::currentExceptionText();
    }
    if (!self) {
        co_return;  // the dialog went while the script ran; its result is dropped
    }
    // The text and the button are restored before finished() is emitted, so a listener sees the
    // result and can launch again at once.
    output_->setText(text);
    setRunning(false);
    emit finished();
}

// Closing the dialog deletes the page even while a launch runs; launchSync() notices that through
// its QPointer.
void showSyncDialog(QWidget* context)
{
    QDialog* dialog = modalDialog(context, QStringLiteral("SyncAgentDialog"), QStringLiteral("Python sync agent"));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the page and, being resizable, fits it to its own width
    // within the page's limits of 400 and 800 px.
    scroll->setWidget(new SyncAgentPage(scroll));
    dialog->layout()->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(dialog);
    QObject::connect(addAction(buttons, QStringLiteral("Close")), &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    closeOnClickOutside(dialog);
    dialog->open();
}

}  // namespace sondrix::ui
