/*
 * Shows one local PDF file, or a message in its place when the file cannot be opened. The
 * constructor starts loading at once, and the outcome arrives later through onOpened, which either
 * hands the page count to the view or switches the stack to the error label. Copying takes its
 * text from the view's selection.
 */
#include "webviewers/pdf_viewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>

#include "core/app_logger.h"

namespace sondrix::webviewers {

namespace {

// Serves both the log and the label. The two codes that say nothing useful to a reader leave the
// switch and share the final text.
QString statusText(QPdfDocument::Error error)
{
    switch (error) {
        case QPdfDocument::Error::None:
            return {};
        case QPdfDocument::Error::FileNotFound:
            return QStringLiteral("the file was not found");
        case QPdfDocument::Error::InvalidFileFormat:
            return QStringLiteral("this is no valid PDF file");
        case QPdfDocument::Error::IncorrectPassword:
            return QStringLiteral("the file is protected by a password");
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            return QStringLiteral("the file's protection is not supported");
        case QPdfDocument::Error::DataNotYetAvailable:
        case QPdfDocument::Error::Unknown:
            break;
    }
    return QStringLiteral("unknown error");
}

}  // namespace

PDFViewerWidget::PDFViewerWidget(QString localPath, QWidget* parent)
    : QWidget(parent), localPath_(std::move(localPath)), host_(new PdfDocumentHost(this))
{
    setFocusPolicy(Qt::StrongFocus);
    stack_ = new QStackedLayout(this);
    // Has to exist before open() is called, so that it is connected to the host when the page
    // sizes come.
    view_ = new PdfPageView(host_, this);
    error_ = new QLabel;
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    // The first widget added is the current one, so the empty view shows while the file loads.
    stack_->addWidget(view_);
    stack_->addWidget(error_);
    connect(host_, &PdfDocumentHost::opened, this, &PDFViewerWidget::onOpened);
    host_->open(localPath_);
}

void PDFViewerWidget::onOpened(QPdfDocument::Error error, int pageCount)
{
    opened_ = true;
    if (error != QPdfDocument::Error::None) {
        core::logger().error(QStringLiteral("Error opening PDF file ") + localPath_ + QStringLiteral(": ") +
                             statusText(error));
        error_->setText(QStringLiteral("Could not open this PDF file: ") + statusText(error) + QLatin1Char('.'));
        stack_->setCurrentWidget(error_);
    } else {
        // The worker posts the page count ahead of the first sizes, so the view is ready to accept
        // them.
        view_->setPageCount(pageCount);
    }
    // Sent after a failure as well; errorText() tells the two apart.
    emit documentOpened();
}

QString PDFViewerWidget::errorText() const
{
    return error_->text();
}

QString PDFViewerWidget::selectedText() const
{
    return view_->selectedText();
}

// Without a selection the clipboard keeps what it holds.
void PDFViewerWidget::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

// A click gives the focus to the view, which leaves the copy keys unhandled, so they travel up to
// this widget.
void PDFViewerWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The path alone decides what is shown. With a null parent the caller owns the widget.
QWidget* makePdfViewerWidget(const QString& localPath, std::shared_ptr<browser::FileDB> /*file*/,
                             browser::DatasetDBPtr /*dataset*/, QWidget* parent)
{
    return new PDFViewerWidget(localPath, parent);
}

}  // namespace sondrix::webviewers
