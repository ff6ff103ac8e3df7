#include "ui/viewers/text/markdown_viewer_widget.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "core/theme.h"
#include "icons/icon_provider.h"
#include "ui/viewers/link_opener.h"
#include "ui/viewers/text/simple_text_viewer.h"
#include "ui/viewers/viewer_support.h"

namespace sondrix::ui::viewers {

// The rendered document, built on a worker thread for the main thread. Until the view takes it, it is deleted
// through the main thread's event loop (the thread it belongs to), wherever the last reference goes.
struct BuiltDocument {
    QTextDocument* document = nullptr;
    BuiltDocument() = default;
    BuiltDocument(const BuiltDocument&) = delete;
    BuiltDocument& operator=(const BuiltDocument&) = delete;
    ~BuiltDocument()
    {
        if (document != nullptr) {
            document->deleteLater();
        }
    }
};

struct MarkdownRead {
    std::shared_ptr<BuiltDocument> built;
    QString error;
};

namespace {

constexpr double kQuoteInsetX = 16;
constexpr double kQuoteInsetY = 8;
constexpr double kQuoteBorder = 4;
constexpr double kQuoteRadius = 4;

int quoteLevel(const QTextBlock& block)
{
    return block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
}

// The browser never fetches anything a document names (images, style sheets): the file is untrusted.
// It paints each run of block-quote blocks as one box behind the text: filled, rounded, with a left border.
class MarkdownBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int /*type*/, const QUrl& /*name*/) override { return {}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        paintQuotes();
        QTextBrowser::paintEvent(event);
    }

private:
    void paintQuotes()
    {
        const bool dark = isDarkTheme(this);
        const core::ColorScheme scheme = core::sondrixColorScheme(dark);
        QColor fill = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
        fill.setAlphaF(0.5F);
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        const double margin = document()->documentMargin();
        const double right = std::max(document()->size().width(), static_cast<double>(viewport()->width())) - margin;
        QTextBlock block = document()->begin();
        while (block.isValid()) {
            const int level = quoteLevel(block);
            if (level <= 0) {
                block = block.next();
                continue;
            }
            // One box for the run of blocks at this level or deeper.
            QRectF box = layout->blockBoundingRect(block);
            QTextBlock last = block;
            for (QTextBlock next = block.next(); next.isValid() && quoteLevel(next) >= level; next = next.next()) {
                box = box.united(layout->blockBoundingRect(next));
                last = next;
            }
            const double left = margin + kQuoteInsetX * (level - 1);
            // The layout's block rectangles start below the top margin: the inset is added back.
            const QRectF area(left, box.top() - kQuoteInsetY, right - left, box.height() + 2 * kQuoteInsetY);
            QPainterPath path;
            path.addRoundedRect(area, kQuoteRadius, kQuoteRadius);
            p.fillPath(path, fill);
            p.save();
            p.setClipPath(path);
            p.fillRect(QRectF(area.left(), area.top(), kQuoteBorder, area.height()), scheme.primary);
            p.restore();
            block = last.next();
        }
    }
};

// Block quotes: the text inset 16 by 8 inside the box the browser paints (its left border included).
void styleBlockQuotes(QTextDocument* document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = quoteLevel(block);
        if (level <= 0) {
            continue;
        }
        const bool first = quoteLevel(block.previous()) < level;
        const bool last = quoteLevel(block.next()) < level;
        QTextBlockFormat format = block.blockFormat();
        format.clearBackground();
        format.setLeftMargin(kQuoteInsetX * level + kQuoteBorder);
        format.setRightMargin(kQuoteInsetX);
        format.setTopMargin(first ? kQuoteInsetY : 0);
        format.setBottomMargin(last ? kQuoteInsetY : 0);
        QTextCursor(block).setBlockFormat(format);
    }
}

}  // namespace

void fillMarkdownDocument(QTextDocument* document, const QString& markdown)
{
    document->setUndoRedoEnabled(false);
    // One edit for the whole import: the document rescans all its frames after every edit that touches one,
    // and the importer edits each table as it grows, so edit by edit a file of many tables costs their
    // number times the file's length.
    QTextCursor edit(document);
    edit.beginEditBlock();
    document->setMarkdown(markdown);
    styleBlockQuotes(document);
    edit.endEditBlock();
}

MarkdownViewerWidget::MarkdownViewerWidget(QString path, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), toggle_(new QPushButton(this)), pages_(new QStackedLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    toggle_->setFlat(true);
    toggle_->setIconSize(QSize(18, 18));
    column->addWidget(toggle_, 0, Qt::AlignRight);
    column->addLayout(pages_, 1);
    renderedPage_ = centredLabel(QStringLiteral("Loading file..."), this);
    pages_->addWidget(renderedPage_);
    rendered_ = new MarkdownBrowser(this);
    rendered_->setOpenLinks(false);
    rendered_->setOpenExternalLinks(false);
    rendered_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    pages_->addWidget(rendered_);
    connect(rendered_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { onTapLink(url.toString()); });
    connect(toggle_, &QPushButton::clicked, this, &MarkdownViewerWidget::toggleSource);
    toggle_->setIcon(icons::IconProvider::named(QStringLiteral("code")));
    toggle_->setText(QStringLiteral("Source"));

    // Reading and building the document (a second or more for a megabyte of tables) stay off the main thread;
    // the browser lays the finished document out step by step.
    QThread* mainThread = thread();
    runOffThread<MarkdownRead>(this, QtConcurrent::run([path = path_, mainThread] {
                                   MarkdownRead read;
                                   try {
                                       const QString text = readUtf8File(path);
                                       auto document = std::make_unique<QTextDocument>();
                                       fillMarkdownDocument(document.get(), text);
                                       document->moveToThread(mainThread);
                                       read.built = std::make_shared<BuiltDocument>();
                                       read.built->document = document.release();
                                   } catch (const std::exception& error) {
                                       read.error = QString::fromUtf8(error.what());
                                   }
                                   return read;
                               }),
                               [this](QFuture<MarkdownRead> f) { showRendered(f.result()); });
}

void MarkdownViewerWidget::showRendered(const MarkdownRead& read)
{
    loaded_ = true;
    const QString& error = read.error;
    if (!error.isEmpty()) {
        core::logger().error(QStringLiteral("Error loading markdown file: ") + error, std::nullopt,
                             core::StackTrace::capture());
        renderedPage_ = centredLabel(QStringLiteral("Error loading file: ") + error, this);
        pages_->addWidget(renderedPage_);
    } else {
        // The browser owns it from here (its child, deleted after the browser's own text control).
        QTextDocument* document = std::exchange(read.built->document, nullptr);
        document->setParent(rendered_);
        document->setDefaultFont(rendered_->font());
        rendered_->setDocument(document);
        renderedPage_ = rendered_;
    }
    if (!sourceShown_) {
        pages_->setCurrentWidget(renderedPage_);
    }
    emit loaded();
}

void MarkdownViewerWidget::toggleSource()
{
    sourceShown_ = !sourceShown_;
    if (sourceShown_) {
        // The source is read anew each time it is shown.
        source_ = new SimpleTextFileViewer(path_, this);
        pages_->addWidget(source_);
        pages_->setCurrentWidget(source_);
        toggle_->setIcon(icons::IconProvider::named(QStringLiteral("visibility")));
        toggle_->setText(QStringLiteral("Rendered"));
    } else {
        pages_->setCurrentWidget(renderedPage_);
        delete source_;
        source_ = nullptr;
        toggle_->setIcon(icons::IconProvider::named(QStringLiteral("code")));
        toggle_->setText(QStringLiteral("Source"));
    }
}

void MarkdownViewerWidget::onTapLink(const QString& target)
{
    if (target.isEmpty() || !isOpenableFileLink(QUrl(target, QUrl::StrictMode))) {
        return;
    }
    if (!openFileLink(target)) {
        core::logger().error(QStringLiteral("Error opening link \"") + target + QStringLiteral("\" from markdown: ") +
                                 QStringLiteral("the system could not open it"),
                             std::nullopt, core::StackTrace::capture());
    }
}

}  // namespace sondrix::ui::viewers
