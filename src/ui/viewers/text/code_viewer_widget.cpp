/*
 * Loads a file on a pool thread and settles on one page: a code view, a plain-text viewer for long
 * files, or an error label. The constructor starts the worker, which counts the lines first and
 * reads the text and its folds only when the file is short enough. The outcome travels as one
 * Loaded value to showLoaded(), which builds the page on the main thread. After that,
 * changeEvent() recolours the code view when the theme flips between dark and light.
 */
#include "ui/viewers/text/code_viewer_widget.h"

#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QStackedLayout>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "ui/viewers/text/code_highlighter.h"
#include "ui/viewers/text/code_text_view.h"
#include "ui/viewers/text/language_from_extension.h"
#include "ui/viewers/text/simple_text_viewer.h"
#include "ui/viewers/viewer_support.h"

namespace sondrix::ui::viewers {

bool hasMoreThan500Lines(const QString& path)
{
    auto fail = [](const QString& error) {
        throw std::runtime_error("Failed to read file: " + error.toStdString() + "\n" +
                                 core::StackTrace::capture().toString().toStdString());
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
    }
    // The decoder keeps its state between chunks, so a multi-byte character cut at a 64 KiB
    // boundary does not count as invalid.
    QStringDecoder decoder(QStringDecoder::Utf8);
    qsizetype lines = 0;
    bool inLine = false;
    bool afterCr = false;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            fail(file.errorString());
        }
        // The text itself is dropped; converting it is what makes the decoder check the bytes.
        // Bytes beyond the chunk where counting stops are not checked.
        const QString decoded = decoder(chunk);
        if (decoder.hasError()) {
            fail(QStringLiteral("FormatException: Invalid UTF-8 byte"));
        }
        // Raw bytes can be counted because every byte of a multi-byte UTF-8 character is 0x80 or
        // above, never "\n" or "\r".
        for (const char c : chunk) {
            if (c == '\n') {
                // The "\n" of a "\r\n" was already counted at its "\r", even when the pair is
                // split over two chunks. For "a\r\nb" this leaves lines at 1 with inLine set, so 2
                // in total.
                if (!afterCr) {
                    ++lines;
                }
                inLine = false;
                afterCr = false;
            } else if (c == '\r') {
                ++lines;
                inLine = false;
                afterCr = true;
            } else {
                inLine = true;
                afterCr = false;
            }
            if (lines > CodeViewerWidget::kMaxHighlightedLines) {
                return true;
            }
        }
    }
    // A truncated UTF-8 sequence at the very end.
    const QString rest = decoder(QByteArray());
    if (decoder.hasError()) {
        fail(QStringLiteral("FormatException: Unfinished UTF-8 sequence"));
    }
    // 500 ended lines give false; 500 ended lines plus an unfinished one make 501 and give true.
    return lines + (inLine ? 1 : 0) > CodeViewerWidget::kMaxHighlightedLines;
}

CodeViewerWidget::CodeViewerWidget(QString path, QWidget* parent)
    : QWidget(parent),
      path_(std::move(path)),
      languageId_(getLanguageFromExtension(QFileInfo(path_).fileName())),
      pages_(new QStackedLayout(this))
{
    pages_->addWidget(new QWidget(this));
    // The worker uses its own copy of the path and touches no member of the widget. Exceptions
    // become the error string, so showLoaded() has one kind of result to handle.
    runOffThread<Loaded>(this, QtConcurrent::run([path = path_] {
                             Loaded result;
                             try {
                                 result.tooLong = hasMoreThan500Lines(path);
                                 if (!result.tooLong) {
                                     result.text = readUtf8File(path);
                                     result.folds = foldEnds(result.text.split(QLatin1Char('\n')));
                                 }
                             } catch (const std::exception& error) {
                                 result.error = QString::fromUtf8(error.what());
                             }
                             return result;
                         }),
                         [this](QFuture<Loaded> future) { showLoaded(future.result()); });
}

void CodeViewerWidget::showLoaded(const Loaded& result)
{
    loaded_ = true;
    QWidget* page = nullptr;
    // Tested first because a failed read leaves tooLong false and the text empty, just like an
    // empty short file.
    if (!result.error.isEmpty()) {
        core::logger().error(
            QStringLiteral("Error loading file: ") + QFileInfo(path_).fileName() + QLatin1Char(' ') + result.error,
            std::nullopt, core::StackTrace::capture());
        page = errorLabel_ = centredLabel(QStringLiteral("Error loading file."), this);
    } else if (result.tooLong) {
        // This viewer starts a read of its own, and loaded() below does not wait for it.
        page = textViewer_ = new SimpleTextFileViewer(path_, this);
    } else {
        codeView_ = new CodeTextView(true, this);
        const bool dark = isDarkTheme(this);
        applyCodePalette(dark);
        // The highlighter is attached before the text goes in: attaching it to a full document would lay out the
        // whole text again at once.
        if (isHighlightedLanguage(languageId_)) {
            highlighter_ = new CodeHighlighter(languageId_, dark, codeView_->document());
            highlighter_->pause();
            // Connected before setContent(), so the signal is caught even if it comes during that
            // call.
            connect(codeView_, &CodeTextView::contentReady, highlighter_, &CodeHighlighter::resume);
        }
        codeView_->setContent(result.text, result.folds);
        page = codeView_;
    }
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
    emit loaded();
}

// Needs codeView_ to exist. It also records the theme in dark_, which changeEvent() compares
// against.
void CodeViewerWidget::applyCodePalette(bool dark)
{
    dark_ = dark;
    const CodePalette colours = codePalette(dark);
    QPalette pal = codeView_->palette();
    pal.setColor(QPalette::Base, colours.background);
    pal.setColor(QPalette::Text, colours.text);
    codeView_->setPalette(pal);
    codeView_->setColours(colours.background, colours.text);
}

void CodeViewerWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // There is no code view before loading ends, nor for long files and errors; showLoaded() picks
    // the current theme itself.
    if (event->type() != QEvent::PaletteChange || !codeView_) {
        return;
    }
    const bool dark = isDarkTheme(this);
    if (dark == dark_) {
        return;
    }
    applyCodePalette(dark);
    if (highlighter_) {
        // A new highlighter in the other palette colours the text again, in slices like the first one.
        highlighter_->deleteLater();
        // Deletion waits for the event loop, so the old highlighter is detached now; otherwise two
        // would be attached to the same document.
        highlighter_->setDocument(nullptr);
        highlighter_ = new CodeHighlighter(languageId_, dark, codeView_->document());
        highlighter_->pause();
        highlighter_->resume();
    }
}

}  // namespace sondrix::ui::viewers
