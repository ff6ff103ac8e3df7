/*
 * Shows one file version by fetching a local path, choosing a viewer from the recorded type and
 * name, and switching between blank, progress, message and viewer pages. The first show event
 * calls fetch(), which starts the runFetch() coroutine; that ends in showFile() or showMessage(),
 * and the retry button leads back to fetch(). running_ admits one fetch at a time, while
 * progressEnabled_ decides whether progress may take over the page. Some HDF5 files pass a second
 * asynchronous step, where a plot engine is asked for plots before the grid is built. The widget
 * coroutines hold a QPointer to their widget and test it after each wait.
 */
#include "ui/viewers/file_visualizer.h"

#include <chrono>
#include <cstdio>

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "client/app_exception.h"
#include "core/app_logger.h"
#include "core/delay_timer.h"
#include "core/globals.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "ui/viewers/image/image_viewer.h"
#include "ui/viewers/json/json_explorer_widget.h"
#include "ui/viewers/notebook/jupyter_nb_converter.h"
#include "ui/viewers/text/code_viewer_widget.h"
#include "ui/viewers/text/markdown_viewer_widget.h"
#include "ui/viewers/text/simple_text_viewer.h"
#include "ui/viewers/viewer_support.h"

namespace sondrix::ui::viewers {

namespace {

// Escaping has to come first: done after the replacements, it would turn the inserted break tags
// into visible text.
QString withLineBreaks(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    // CRLF is replaced before the bare newline; the other order would leave a stray carriage
    // return in front of each break.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return escaped;
}

// Counts in units of 1024 * 1024 bytes with two decimals, so 1572864 bytes gives "1.50". The cast
// to double keeps the fraction that integer division would drop.
QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 2);
}

// Shows only the part of the path after the last slash: "/tmp/a/report.pdf" gives "report.pdf",
// and a path without a slash is shown whole.
QWidget* placeholderViewer(const QString& name, const QString& localPath, QWidget* parent)
{
    return centredLabel(name + QStringLiteral("\n") + localPath.section(QLatin1Char('/'), -1), parent);
}

}  // namespace

// Both the link and the visible UUID use the form without dashes. The address and UUID are escaped
// as well, since they too are pasted into markup, the address inside a quoted attribute. A
// description that is unset or empty adds no break and no text.
QString datasetHtmlTitle(const browser::DatasetDB& dataset)
{
    QString uuid = dataset.uuid;
    uuid.remove(QLatin1Char('-'));
    const QString address = core::webFrontEndAddress() + QStringLiteral("/dataset/") + uuid;
    QString title = QStringLiteral("<a href=\"") + address.toHtmlEscaped() + QStringLiteral("\"> ") +
                    withLineBreaks(dataset.name) + QStringLiteral("</a> (UUID: ") + uuid.toHtmlEscaped() +
                    QLatin1Char(')');
    if (dataset.description && !dataset.description->isEmpty()) {
        title += QStringLiteral(" <br/> ") + withLineBreaks(*dataset.description);
    }
    return title;
}

// Serves both the unconditional grid and the grid after a passed HDF5 check, so both give the
// explorer the same file key and caption.
plotlib::DataExplorer* buildDataExplorerWidget(const browser::DatasetDB& dataset, const browser::FileDB& fileDB,
                                               const QString& localPath, const VisualizerServices& services,
                                               QWidget* parent)
{
    plotlib::ExplorerFile file{dataset.uuid, fileDB.uuidAndVersionId(), localPath, datasetHtmlTitle(dataset)};
    return new plotlib::DataExplorer(std::move(file), services.plotBackend, services.plotViews, parent);
}

// Parameters are taken by value because the coroutine frame must own them across the wait;
// references could dangle once the caller moves on.
QCoro::Task<bool> isHDF5plottable(QString fileKey, QString localPath, plotlib::PlotBackendFactory backend)
{
    try {
        // The probe fills in only the key and the path; the dataset uuid and the caption stay
        // empty. The engine lives in the coroutine frame until its answer has arrived.
        const plotlib::ExplorerFile file{QString(), fileKey, localPath, QString()};
        std::unique_ptr<plotlib::PlotBackend> engine = backend(file);
        const std::vector<plotmodel::PlotState> states = co_await engine->getRecommendedPlotStates();
        co_return !states.empty();
    } catch (...) {
        // Exceptions from the factory and from the engine both land here and become false, so the
        // view reports a file that cannot be plotted instead of an opening error.
        core::logger().info(QStringLiteral("The HDF5 file cannot be plotted: ") + core::currentExceptionText());
        co_return false;
    }
}

PlotIfCompatibleView::PlotIfCompatibleView(browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> fileDB,
                                           QString localPath, VisualizerServices services, QWidget* parent)
    : QWidget(parent),
      dataset_(std::move(dataset)),
      fileDB_(std::move(fileDB)),
      localPath_(std::move(localPath)),
      services_(std::move(services)),
      label_(centredLabel(QStringLiteral("Checking if HDF5 can be plotted..."), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label_);
    // Started last, because the coroutine can run at once up to its first suspension, and its end
    // needs both label_ and the layout in place.
    core::detach(check());
}

QString PlotIfCompatibleView::message() const
{
    // label_ keeps its last text after the grid has replaced it, so explorer_ decides and not the
    // label.
    return explorer_ ? QString() : label_->text();
}

QCoro::Task<> PlotIfCompatibleView::check()
{
    // The widget can be destroyed during the wait. The values needed for the probe are copied to
    // locals first, and members are touched again only after self has been tested.
    QPointer<PlotIfCompatibleView> self(this);
    const QString key = fileDB_->uuidAndVersionId();
    const QString path = localPath_;
    const plotlib::PlotBackendFactory backend = services_.plotBackend;
    bool plottable = false;
    bool failed = false;
    try {
        plottable = co_await isHDF5plottable(key, path, backend);
    } catch (...) {
        // Only sets a flag: label_ must not be touched before the self test below.
        failed = true;
        core::logger().error(QStringLiteral("Error opening the HDF5 file"), core::currentExceptionText(),
                             core::StackTrace::capture());
    }
    // With the widget gone the answer is dropped and checked() is not emitted.
    if (!self) {
        co_return;
    }
    if (failed) {
        label_->setText(QStringLiteral("Error opening the HDF5 file. Ensure this is a valid HDF5 file."));
    } else if (!plottable) {
        label_->setText(QStringLiteral("This HDF5 file (") + fileDB_->filename +
                        QStringLiteral(") cannot be plotted, seems like it is not netCDF4 compliant."));
    } else {
        explorer_ = buildDataExplorerWidget(*dataset_, *fileDB_, localPath_, services_, this);
        // replaceWidget() takes label_ out of the layout but leaves it a child of this widget, so
        // it also has to be hidden or it would stay visible with the grid.
        layout()->replaceWidget(label_, explorer_);
        label_->hide();
    }
    // Emitted for all three outcomes, after the new text or grid is in place; explorer() tells a
    // listener which one it was.
    emit checked();
}

namespace {

// Carries the result from the pool thread to the callback. A null tree means that decoding failed,
// and error then holds the reason.
struct DecodedJson {
    std::shared_ptr<JsonTree> tree;
    QString error;
};

// Runs on a pool thread, so it touches no widget. Standard exceptions are turned into text here,
// which lets the callback handle failure as an ordinary value.
DecodedJson decodeJsonTree(const QString& path)
{
    DecodedJson out;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("FileSystemException: " + file.errorString().toStdString());
        }
        Json value = decodeJsonFile(file.readAll());
        // Both passes work on the whole value and must precede buildViewModelNodes(), which takes
        // the value over by move.
        value = ensureStringKeys(value);
        replaceSpecialValues(value);
        out.tree = buildViewModelNodes(std::move(value));
    } catch (const std::exception& error) {
        out.error = QString::fromUtf8(error.what());
    }
    return out;
}

}  // namespace

JsonFileView::JsonFileView(QString localPath, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* loading = centredLabel(QString(), this);
    column->addWidget(loading);
    // The callback creates and replaces widgets, so it has to run on the main thread; only reading
    // and decoding happen on the pool.
    runOffThread<DecodedJson>(
        this, QtConcurrent::run(&decodeJsonTree, localPath), [this, loading](QFuture<DecodedJson> future) {
            DecodedJson decoded = future.result();
            QWidget* shown = nullptr;
            if (decoded.tree) {
                shown = explorer_ = new JsonExplorerWidget(std::move(decoded.tree), this);
            } else {
                core::logger().error(QStringLiteral("error loading json file: ") + decoded.error, std::nullopt,
                                     core::StackTrace::capture());
                shown = errorLabel_ =
                    centredLabel(QStringLiteral("Something went wrong while loading this json file."), this);
            }
            layout()->replaceWidget(loading, shown);
            delete loading;
            // Set after a failure too: loaded_ and loaded() mean that the attempt is over. A
            // non-null explorer() marks success, a non-null errorLabel() failure.
            loaded_ = true;
            emit loaded();
        });
}

// Builds the three fixed pages; the viewer page is added later by showFile(). The blank page is
// added first, which makes it the current one. Nothing is fetched until the widget is first shown.
FileVisualizer::FileVisualizer(std::shared_ptr<browser::FileDB> fileDB, browser::DatasetDBPtr dataset, QWidget* parent,
                               ViewerFactories viewers, VisualizerServices services)
    : QWidget(parent),
      fileDB_(std::move(fileDB)),
      dataset_(std::move(dataset)),
      viewers_(std::move(viewers)),
      services_(std::move(services)),
      pages_(new QStackedLayout(this))
{
    blankPage_ = new QWidget(this);
    pages_->addWidget(blankPage_);

    progressPage_ = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(progressPage_);
    progressColumn->addStretch();
    progressColumn->addWidget(centredLabel(QStringLiteral("Downloading file..."), progressPage_));
    progressBar_ = new QProgressBar(progressPage_);
    progressBar_->setFixedWidth(200);
    // The bar counts thousandths, matching the factor of 1000 in refreshProgress().
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressColumn->addWidget(progressBar_, 0, Qt::AlignHCenter);
    progressText_ = centredLabel(QString(), progressPage_, 12);
    progressColumn->addWidget(progressText_);
    progressColumn->addStretch();
    pages_->addWidget(progressPage_);

    messagePage_ = new QWidget(this);
    auto* messageColumn = new QVBoxLayout(messagePage_);
    messageColumn->addStretch();
    messageLabel_ = centredLabel(QString(), messagePage_);
    messageColumn->addWidget(messageLabel_);
    messageColumn->addSpacing(8);
    retryButton_ = new QPushButton(QStringLiteral("Try Again Now"), messagePage_);
    messageColumn->addWidget(retryButton_, 0, Qt::AlignHCenter);
    messageColumn->addStretch();
    pages_->addWidget(messagePage_);
    connect(retryButton_, &QPushButton::clicked, this, &FileVisualizer::fetch);
}

void FileVisualizer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget reappears, for example after a tab change;
    // started_ keeps later ones from fetching again.
    if (started_) {
        return;
    }
    started_ = true;
    fetch();
    // Armed once, by the first show. The fetch pause of 100 ms counts towards these 500 ms, so a
    // fetcher that answers within roughly 400 ms never brings up the bar. fetch() clears
    // progressEnabled_, so a retry begun after the timer has fired keeps the message page.
    core::DelayTimer::singleShot(kProgressDelayMs, this, [this] {
        if (!finished_) {
            progressEnabled_ = true;
            refreshProgress();
        }
    });
}

QString FileVisualizer::message() const
{
    // messageLabel_ keeps its text after the page has changed, so the page is tested too. During a
    // retry from the message page this still returns the earlier message.
    return pages_->currentWidget() == messagePage_ ? messageLabel_->text() : QString();
}

QWidget* FileVisualizer::currentPage() const
{
    return pages_->currentWidget();
}

void FileVisualizer::fetch()
{
    // Callers other than the button can reach this method, so disabling the button is not enough
    // to prevent two fetches at once.
    if (running_) {
        return;
    }
    received_ = 0;
    total_ = 1;
    finished_ = false;
    progressEnabled_ = false;
    // Set before the coroutine starts, so that a nested call to fetch() returns at the guard
    // above.
    running_ = true;
    retryButton_->setText(QStringLiteral("Retrying..."));
    retryButton_->setEnabled(false);
    // A retry keeps its message and button in view; a first fetch shows nothing until the progress display.
    if (pages_->currentWidget() != messagePage_) {
        pages_->setCurrentWidget(blankPage_);
    }
    core::detach(runFetch());
}

void FileVisualizer::onProgress(qint64 received, qint64 total)
{
    received_ = received;
    // A total of zero or less is stored as 1, which keeps the division in refreshProgress()
    // defined.
    total_ = total <= 0 ? 1 : total;
    refreshProgress();
}

// Progress that arrives before the delay has passed is only recorded; the timer then calls this
// method to show the latest numbers. The running_ test keeps a late report from covering the
// viewer or message with the progress page.
void FileVisualizer::refreshProgress()
{
    if (!running_ || !progressEnabled_) {
        return;
    }
    // Multiplying before dividing keeps the thousandths in integer arithmetic: 3145728 of 12582912
    // bytes gives 250, a quarter of the bar. The clamp holds the value at 1000 if more arrives
    // than was announced.
    progressBar_->setValue(
        total_ < 1 ? 0 : static_cast<int>(std::clamp(received_ * 1000 / total_, qint64{0}, qint64{1000})));
    progressText_->setText(megabytes(received_) + QStringLiteral(" MB / ") + megabytes(total_) + QStringLiteral(" MB"));
    pages_->setCurrentWidget(progressPage_);
}

QCoro::Task<> FileVisualizer::runFetch()
{
    QPointer<FileVisualizer> self(this);
    // The fetcher stays in the coroutine frame until the fetch ends. The fallback captures the
    // shared pointer, so the file record outlives this widget if the widget goes first.
    const FileFetcher fetcher = services_.fetcher
                                    ? services_.fetcher(fileDB_)
                                    : FileFetcher([file = fileDB_](browser::ReceiveProgressCallback progress) {
                                          return file->getFileFromDisk(std::move(progress));
                                      });
    const std::chrono::milliseconds delay(kFetchDelayMs);
    // Applies to retries as well. A widget destroyed during this pause never calls the fetcher.
    co_await core::sleepFor(delay);
    if (!self) {
        co_return;
    }
    // The fetch can go on reporting after the widget is gone, so the callback holds the guarded
    // pointer and drops such reports.
    browser::ReceiveProgressCallback progress = [self](qint64 received, qint64 total) {
        if (self) {
            self->onProgress(received, total);
        }
    };
    // Three outcomes are kept apart: an exception fills messageText, an empty optional means no
    // file was obtained, and a value is the local path.
    std::optional<QString> file;
    QString messageText;
    try {
        file = co_await fetcher(progress);
    } catch (const client::RemoteFileStatusException& error) {
        core::logger().error(QStringLiteral("RemoteFileStatusException: ") + error.message());
        messageText = QStringLiteral(
            "The file is still being uploaded to the server. Please try downloading again in a few moments.");
    } catch (...) {
        core::logger().error(QStringLiteral("Error downloading the file: ") + core::currentExceptionText(),
                             std::nullopt, core::StackTrace::capture());
        messageText = QStringLiteral(
            "Error downloading the file. \nMake sure your internet connection is stable, your IP address is not "
            "blocked, or try again later.");
    }
    if (!self) {
        co_return;
    }
    // Updated before the page changes and the signal, so a listener to fetchFinished() may call
    // fetch() directly. finished_ also stops a timer that is still pending from enabling progress.
    running_ = false;
    finished_ = true;
    retryButton_->setText(QStringLiteral("Try Again Now"));
    retryButton_->setEnabled(true);
    if (!messageText.isEmpty()) {
        showMessage(messageText);
    } else if (!file) {
        showMessage(
            QStringLiteral("Could not retrive this file, it could still being uploaded. Please try again later."));
    } else {
        showFile(*file);
    }
    emit fetchFinished();
}

void FileVisualizer::showMessage(const QString& text)
{
    messageLabel_->setText(text);
    pages_->setCurrentWidget(messagePage_);
}

void FileVisualizer::showFile(const QString& localPath)
{
    std::puts("building file visualization widget");
    // A further successful fetch replaces the earlier viewer. deleteLater() postpones destruction
    // to the event loop, so code of the old viewer still on the call stack can return first.
    if (viewer_) {
        pages_->removeWidget(viewer_);
        viewer_->deleteLater();
    }
    viewer_ = fileVisualizationWidget(localPath);
    pages_->addWidget(viewer_);
    // Needed because adding a page to a stack that already has a current one does not switch to
    // it.
    pages_->setCurrentWidget(viewer_);
}

QWidget* FileVisualizer::fileVisualizationWidget(const QString& localPath)
{
    std::printf("building file visualization widget: %s\n", fileDB_->filename.toLocal8Bit().constData());
    std::fflush(stdout);
    // The choice uses the recorded type and filename, not the local path. kind_ is stored before
    // the viewer is built, so viewerKind() agrees with it.
    kind_ = chooseViewer(fileDB_->type, fileDB_->filename);
    // An unset factory falls back to a label with the viewer's name. Either way this widget is
    // passed as the parent.
    auto external = [&](const ViewerFactory& factory, const QString& name) -> QWidget* {
        return factory ? factory(localPath, fileDB_, dataset_, this) : placeholderViewer(name, localPath, this);
    };
    switch (kind_) {
        case ViewerKind::DataExplorer:
            // dataset_ must not be null for this case. The HDF5 case dereferences it only after
            // the engine has accepted the file.
            return buildDataExplorerWidget(*dataset_, *fileDB_, localPath, services_, this);
        case ViewerKind::Hdf5Check:
            return new PlotIfCompatibleView(dataset_, fileDB_, localPath, services_, this);
        case ViewerKind::Json:
            return new JsonFileView(localPath, this);
        case ViewerKind::Markdown:
            return new MarkdownViewerWidget(localPath, this);
        case ViewerKind::Code:
            return new CodeViewerWidget(localPath, this);
        case ViewerKind::Text:
            return new SimpleTextFileViewer(localPath, this);
        case ViewerKind::Image:
            return external(viewers_.image, QStringLiteral("ImageViewer"));
        case ViewerKind::Notebook:
            return external(viewers_.notebook, QStringLiteral("JupyterNotebookViewer"));
        case ViewerKind::Html:
            return external(viewers_.html, QStringLiteral("HtmlFileWebView"));
        case ViewerKind::Pdf:
            return external(viewers_.pdf, QStringLiteral("PDFViewerWidget"));
        case ViewerKind::NotPreviewable:
            break;
    }
    return centredLabel(QStringLiteral("This file type cannot be previewed: ") + fileDB_->filename +
                            QStringLiteral(".\nDouble-click to open it with the default application, or right-click to "
                                           "save a copy."),
                        this);
}

namespace {

// The function-local static is created on first use, so installing viewers does not depend on the
// initialisation order of other source files.
ViewerFactories& outsideViewers()
{
    static ViewerFactories installed;
    return installed;
}

}  // namespace

// Replaces the whole set: a member left unset clears what an earlier call installed. Factories
// already obtained from standardViewers() are copies and do not change.
void installOutsideViewers(ViewerFactories viewers)
{
    outsideViewers() = std::move(viewers);
}

// Installed viewers take precedence; the local image and notebook viewers only fill gaps. The
// defaults go into a copy, so the installed set stays as it was. html and pdf may remain unset and
// then show the placeholder label.
ViewerFactories standardViewers()
{
    ViewerFactories viewers = outsideViewers();
    if (!viewers.image) {
        viewers.image = &makeImageViewer;
    }
    if (!viewers.notebook) {
        viewers.notebook = &makeJupyterNotebookViewer;
    }
    return viewers;
}

FileVisualizerFactory fileVisualizerFactory(ViewerFactories viewers, VisualizerServices services)
{
    // The closure keeps its own viewers and services and copies them into each visualiser, so one
    // factory can be called repeatedly.
    return [viewers = std::move(viewers), services = std::move(services)](
               std::shared_ptr<browser::FileDB> fileDB, browser::DatasetDBPtr dataset, QWidget* parent) -> QWidget* {
        return new FileVisualizer(std::move(fileDB), std::move(dataset), parent, viewers, services);
    };
}

}  // namespace sondrix::ui::viewers
