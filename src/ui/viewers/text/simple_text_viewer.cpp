/*
 * Shows the beginning of a text file, read and split on a pool thread. The constructor puts up a
 * loading label and starts loadTextFile(), which passes the text through splitTextLines() and
 * returns the kept lines with the full count. buildTextViewer() then fills the page on the main
 * thread and compares the two numbers to decide whether to add the notice about missing lines.
 */
#include "ui/viewers/text/simple_text_viewer.h"

#include <cstdio>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/delay_timer.h"
#include "core/stack_trace.h"
#include "ui/viewers/text/code_text_view.h"
#include "ui/viewers/viewer_support.h"

namespace sondrix::ui::viewers {

TextLines splitTextLines(const QString& text, qsizetype limit)
{
    TextLines out;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(QLatin1Char('\n'), from);
        if (out.shown.size() < limit) {
            out.shown.append(text.mid(from, at < 0 ? -1 : at - from));
        }
        // Counting goes on past the limit so the caller can tell that lines were left out:
        // "a\nb\nc" with limit 2 keeps "a" and "b" but gives a total of 3. Empty text gives one
        // empty line.
        ++out.total;
        if (at < 0) {
            break;
        }
        from = at + 1;
    }
    return out;
}

TextLines loadTextFile(const QString& path, qsizetype limit)
{
    QElapsedTimer clock;
    clock.start();
    try {
        const QString text = readUtf8File(path);
        std::printf("Loading file took %lld ms\n", static_cast<long long>(clock.elapsed()));
        return splitTextLines(text, limit);
    } catch (const std::exception& error) {
        std::printf("Error loading file: %s\n%s\n", error.what(),
                    core::StackTrace::capture().toString().toLocal8Bit().constData());
        std::fflush(stdout);
        // A failure comes back as ordinary content with a total of 1, so it appears in the text
        // view without the notice.
        return TextLines{{QStringLiteral("Error loading file")}, 1};
    }
}

SimpleTextFileViewer::SimpleTextFileViewer(QString path, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), pages_(new QStackedLayout(this))
{
    loadingLabel_ = centredLabel(QStringLiteral("Loading file..."), this, 16);
    pages_->addWidget(loadingLabel_);
    core::DelayTimer::singleShot(kLoadingNoticeMs, loadingLabel_, [label = loadingLabel_] { label->clear(); });
    // The path and the limit are copied into the task, so the worker does not use the widget's
    // members.
    runOffThread<TextLines>(this, QtConcurrent::run(&loadTextFile, path_, qsizetype{kMaxLines}),
                            [this](QFuture<TextLines> result) { buildTextViewer(result.result()); });
}

void SimpleTextFileViewer::buildTextViewer(const TextLines& lines)
{
    loaded_ = true;
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    if (lines.shown.isEmpty()) {
        column->addWidget(centredLabel(QStringLiteral("No data available"), page));
    } else {
        textView_ = new CodeTextView(false, page);
        textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        textView_->setContent(lines.shown.join(QLatin1Char('\n')));
        column->addWidget(textView_, 1);
        // With 1500 lines, 1000 are shown and the notice appears below the text, which takes the
        // spare height.
        if (lines.total > lines.shown.size()) {
            notice_ = centredLabel(QStringLiteral("Only the first 1000 lines are displayed. Save the file and open it "
                                                  "with a text editor to view the full content."),
                                   page, 20, true);
            column->addWidget(notice_);
        }
    }
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
    // Sent last, so a slot finds loaded_ set and the new page already current.
    emit loaded();
}

}  // namespace sondrix::ui::viewers
