#include "ui/viewers/text/code_text_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTimer>

namespace sondrix::ui::viewers {

class CodeGutter : public QWidget {
public:
    explicit CodeGutter(CodeTextView* view) : QWidget(view), view_(view) {}
    QSize sizeHint() const override { return {view_->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { view_->paintGutter(event); }
    void mousePressEvent(QMouseEvent* event) override { view_->gutterClicked(event->position().toPoint()); }

private:
    CodeTextView* view_;
};

namespace {

int indentOf(const QString& line)
{
    int n = 0;
    for (QChar c : line) {
        if (c == QLatin1Char(' ')) {
            ++n;
        } else if (c == QLatin1Char('\t')) {
            n += 4;
        } else {
            return n;
        }
    }
    return -1;  // blank
}

constexpr int kFoldHandleWidth = 14;

}  // namespace

std::vector<int> foldEnds(const QStringList& lines)
{
    const int count = static_cast<int>(lines.size());
    std::vector<int> indents(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        indents[static_cast<std::size_t>(i)] = indentOf(lines[i]);
    }
    std::vector<int> ends(static_cast<std::size_t>(count), -1);
    // Open folds: (line, indent), innermost last; a line no deeper than an open fold's line closes it.
    std::vector<std::pair<int, int>> open;
    int lastText = -1;
    auto closeDownTo = [&](int indent, int endLine) {
        while (!open.empty() && open.back().second >= indent) {
            if (endLine > open.back().first) {
                ends[static_cast<std::size_t>(open.back().first)] = endLine;
            }
            open.pop_back();
        }
    };
    for (int i = 0; i < count; ++i) {
        const int indent = indents[static_cast<std::size_t>(i)];
        if (indent < 0) {
            continue;
        }
        closeDownTo(indent, lastText);
        if (lastText >= 0 && indent > indents[static_cast<std::size_t>(lastText)] &&
            (open.empty() || open.back().first != lastText)) {
            open.emplace_back(lastText, indents[static_cast<std::size_t>(lastText)]);
        }
        lastText = i;
    }
    closeDownTo(-1, lastText);
    return ends;
}

CodeTextView::CodeTextView(bool folding, QWidget* parent)
    : QPlainTextEdit(parent), folding_(folding), gutter_(new CodeGutter(this))
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    setFont(mono);
    setViewportMargins(gutterWidth(), 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            gutter_->scroll(0, dy);
        } else {
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
        }
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
}

void CodeTextView::setContent(const QString& text, std::optional<std::vector<int>> folds)
{
    if (folding_) {
        foldEnds_ = folds ? std::move(*folds) : foldEnds(text.split(QLatin1Char('\n')));
        folded_.assign(foldEnds_.size(), false);
    }
    if (text.size() < kSliceChars) {
        pending_.clear();
        setPlainText(text);
        setViewportMargins(gutterWidth(), 0, 0, 0);
        emit contentReady();
        return;
    }
    clear();
    pending_ = text;
    pendingFrom_ = 0;
    auto* slicer = new QTimer(this);
    slicer->setInterval(0);
    connect(slicer, &QTimer::timeout, this, [this, slicer] {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(pending_.mid(pendingFrom_, kSliceChars));
        pendingFrom_ += kSliceChars;
        if (pendingFrom_ >= pending_.size()) {
            slicer->deleteLater();
            pending_.clear();
            setViewportMargins(gutterWidth(), 0, 0, 0);
            emit contentReady();
        }
    });
    slicer->start();
}

int CodeTextView::gutterWidth() const
{
    if (folding_) {
        return 80;
    }
    const int digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
    return 10 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + 15;
}

bool CodeTextView::canFold(int line) const
{
    return line >= 0 && line < static_cast<int>(foldEnds_.size()) && foldEnds_[static_cast<std::size_t>(line)] > line;
}

bool CodeTextView::isFolded(int line) const
{
    return canFold(line) && folded_[static_cast<std::size_t>(line)];
}

void CodeTextView::toggleFold(int line)
{
    if (!canFold(line)) {
        return;
    }
    const bool fold = !folded_[static_cast<std::size_t>(line)];
    folded_[static_cast<std::size_t>(line)] = fold;
    const int end = foldEnds_[static_cast<std::size_t>(line)];
    QTextBlock block = document()->findBlockByNumber(line + 1);
    while (block.isValid() && block.blockNumber() <= end) {
        // Unfolding keeps inner folds that are still folded closed.
        bool hidden = fold;
        if (!fold) {
            for (int outer = line + 1; outer < block.blockNumber(); ++outer) {
                if (isFolded(outer) && foldEnds_[static_cast<std::size_t>(outer)] >= block.blockNumber()) {
                    hidden = true;
                    break;
                }
            }
        }
        block.setVisible(!hidden);
        block = block.next();
    }
    const QTextBlock first = document()->findBlockByNumber(line);
    document()->markContentsDirty(first.position(), document()->characterCount() - first.position());
    viewport()->update();
    gutter_->update();
}

void CodeTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    gutter_->setGeometry(QRect(cr.left(), cr.top(), gutterWidth(), cr.height()));
}

void CodeTextView::paintGutter(QPaintEvent* event)
{
    QPainter p(gutter_);
    QColor numberColor = palette().color(QPalette::Text);
    numberColor.setAlphaF(0.45F);
    p.setFont(font());
    const int numberRight = gutterWidth() - 10 - (folding_ ? kFoldHandleWidth : 0);
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            const int line = block.blockNumber();
            p.setPen(numberColor);
            p.drawText(QRect(0, top, numberRight, fontMetrics().height()), Qt::AlignRight, QString::number(line + 1));
            if (canFold(line)) {
                p.drawText(QRect(numberRight + 2, top, kFoldHandleWidth, fontMetrics().height()), Qt::AlignCenter,
                           isFolded(line) ? QStringLiteral("\u25B8") : QStringLiteral("\u25BE"));
            }
        }
        block = block.next();
        top = bottom;
    }
}

void CodeTextView::gutterClicked(const QPoint& pos)
{
    if (!folding_) {
        return;
    }
    const QTextCursor cursor = cursorForPosition(QPoint(0, pos.y()));
    toggleFold(cursor.block().blockNumber());
}

}  // namespace sondrix::ui::viewers
