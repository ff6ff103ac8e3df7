/*
 * Shows read-only text by laying out lines on demand and painting the rows in sight, so that large
 * files and very long lines stay responsive. Text enters through setContent, at once or in timer
 * slices, and document changes return through LineDocumentLayout to documentChanged, which drops
 * stale line layouts and marks the row table for rebuilding. Painting, hit testing and scrolling
 * share that table and the lazily measured pieces of a line. Mouse, keyboard and accessibility
 * calls reduce to an anchor and a caret position in the document, mostly changed through moveTo.
 * Folding hides blocks and so removes their rows.
 */
#include "ui/viewers/text/code_text_view.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace sondrix::ui::viewers {

// The strip left of the viewport. Painting and clicks go to the view, which knows the scroll
// offset, rows and folds. Its top is the top of the contents area, as the viewport's is, so the
// same y means the same row in both.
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

// The document's layout only tells the view what changed; the view lays out the lines it shows itself. Without
// it the document would lay out every line of the text on each change.
class LineDocumentLayout : public QAbstractTextDocumentLayout {
public:
    LineDocumentLayout(QTextDocument* document, CodeTextView* view) : QAbstractTextDocumentLayout(document), view_(view)
    {
    }
    // After this the layout answers with empty sizes and drops change reports, so the document can
    // still be taken apart while the view is being destroyed.
    void forget() { view_ = nullptr; }

    void draw(QPainter* /*painter*/, const PaintContext& /*context*/) override {}
    int hitTest(const QPointF& /*point*/, Qt::HitTestAccuracy /*accuracy*/) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override
    {
        return view_ ? QSizeF(view_->widest_, static_cast<qreal>(view_->rows().size()) * view_->lineHeight())
                     : QSizeF();
    }
    QRectF frameBoundingRect(QTextFrame* /*frame*/) const override { return {QPointF(), documentSize()}; }
    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        const int row = view_ ? view_->rowOf(block.blockNumber()) : -1;
        if (row < 0) {
            return {};
        }
        const qreal height = view_->lineHeight();
        return {0, row * height, view_->widest_, height};
    }

protected:
    void documentChanged(int from, int removed, int added) override
    {
        if (view_) {
            view_->documentChanged(from, removed, added);
        }
    }

private:
    CodeTextView* view_;
};

namespace {

// Depth for folding: a space counts 1 and a tab 4, so a tab followed by one space gives 5. A blank
// line gives -1, which foldEnds skips, so blank lines neither open nor close a fold.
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
constexpr int kTabChars = 8;

// Combining marks count so that an accent stored as its own character does not split a word.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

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
        // Closing comes first, so that a line at the same depth as an open fold's line ends that
        // fold before a new one is considered. The end is the last text line, which leaves
        // trailing blank lines outside the fold.
        closeDownTo(indent, lastText);
        if (lastText >= 0 && indent > indents[static_cast<std::size_t>(lastText)] &&
            (open.empty() || open.back().first != lastText)) {
            open.emplace_back(lastText, indents[static_cast<std::size_t>(lastText)]);
        }
        lastText = i;
    }
    // Depths on the stack are 0 or more, so -1 closes whatever is still open, at the last line
    // with text.
    closeDownTo(-1, lastText);
    return ends;
}

namespace {

// What screen readers see of the view: read-only text with a caret and one selection, in document positions
// (a line break counts one, as in toPlainText).
class CodeTextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CodeTextViewAccessible(CodeTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The caller gets an untyped pointer, so the cast to the text interface has to happen
        // here: with two base classes, that part of the object lies at its own address.
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        state.selectableText = true;
        state.multiLine = true;
        state.focusable = true;
        return state;
    }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && view()->anchor() != view()->position()) {
            *startOffset = std::min(view()->anchor(), view()->position());
            *endOffset = std::max(view()->anchor(), view()->position());
        }
    }
    int selectionCount() const override { return view()->anchor() != view()->position() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) {
            view()->select(view()->position(), view()->position());
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0) {
            view()->select(startOffset, endOffset);
        }
    }
    using QAccessibleWidget::text;
    int cursorPosition() const override { return view()->position(); }
    void setCursorPosition(int position) override { view()->select(position, position); }
    QString text(int startOffset, int endOffset) const override
    {
        const int end = characterCount();
        startOffset = std::clamp(startOffset, 0, end);
        // The end is clamped against the clamped start, so reversed offsets give an empty text;
        // std::clamp itself requires its lower bound not to exceed the upper.
        endOffset = std::clamp(endOffset, startOffset, end);
        QTextCursor cursor(view()->document());
        cursor.setPosition(startOffset);
        cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    // QTextDocument counts the final paragraph separator as a character; it is not text, so an
    // empty document (count 1) gives 0.
    int characterCount() const override { return std::max(0, view()->document()->characterCount() - 1); }
    QRect characterRect(int offset) const override
    {
        const QRectF box = view()->characterRect(offset);
        if (box.isEmpty()) {
            return {};
        }
        return QRect(view()->viewport()->mapToGlobal(box.topLeft().toPoint()), box.size().toSize());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return view()->positionAt(view()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        const int anchor = view()->anchor();
        const int position = view()->position();
        view()->select(endIndex, startIndex);
        view()->select(anchor, position);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    CodeTextView* view() const { return static_cast<CodeTextView*>(widget()); }
};

QAccessibleInterface* codeTextViewAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(CodeTextView::staticMetaObject.className())) {
        if (auto* view = qobject_cast<CodeTextView*>(object)) {
            return new CodeTextViewAccessible(view);
        }
    }
    return nullptr;
}

}  // namespace

CodeTextView::CodeTextView(bool folding, QWidget* parent)
    : QAbstractScrollArea(parent), folding_(folding), document_(new QTextDocument(this)), gutter_(new CodeGutter(this))
{
    documentLayout_ = new LineDocumentLayout(document_, this);
    // From here the document reports its changes to this view, whose handler updates gutter_; the
    // initialiser list has created both the document and the gutter by then.
    document_->setDocumentLayout(documentLayout_);
    document_->setUndoRedoEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    setFont(mono);
    setViewportMargins(gutterWidth(), 0, 0, 0);
    updateScrollRanges();
    static const bool accessible = [] {
        QAccessible::installFactory(codeTextViewAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
}

CodeTextView::~CodeTextView()
{
    // A highlighter on the document still reports changes while it goes; this view is half gone by then.
    documentLayout_->forget();
    // Deleted while this object's members still exist; left to QObject's child clean-up, the
    // document would go after them.
    delete document_;
}

// Replaces the text and resets caret, selection and width figures. Fold ends are used as given, or
// computed from indentation when none are given, and only when the view folds. A short text goes
// in at once and contentReady is emitted before this returns, so connect to it first; a longer one
// is appended slice by slice from the event loop and contentReady follows the last slice.
void CodeTextView::setContent(const QString& text, std::optional<std::vector<int>> folds)
{
    if (folding_) {
        foldEnds_ = folds ? std::move(*folds) : foldEnds(text.split(QLatin1Char('\n')));
        folded_.assign(foldEnds_.size(), false);
    }
    // A timer still feeding the previous text would append the rest of it to the new one.
    delete slicer_;
    slicer_ = nullptr;
    anchor_ = position_ = 0;
    preferredColumn_ = -1;
    longestLine_ = lineSoFar_ = 0;
    widest_ = 0;
    if (text.size() < kSliceChars) {
        pending_.clear();
        document_->setPlainText(text);
        noteLineLengths(text);
        finishContent();
        return;
    }
    document_->clear();
    pending_ = text;
    pendingFrom_ = 0;
    slicer_ = new QTimer(this);
    slicer_->setInterval(0);
    connect(slicer_, &QTimer::timeout, this, [this] {
        qsizetype size = std::min(kSliceChars, pending_.size() - pendingFrom_);
        // A slice never splits a "\r\n" (it would become two line breaks) or a surrogate pair.
        const QChar last = pending_.at(pendingFrom_ + size - 1);
        if (pendingFrom_ + size < pending_.size() && (last == QLatin1Char('\r') || last.isHighSurrogate())) {
            ++size;
        }
        const QStringView slice = QStringView(pending_).mid(pendingFrom_, size);
        QTextCursor end(document_);
        end.movePosition(QTextCursor::End);
        end.insertText(slice.toString());
        noteLineLengths(slice);
        pendingFrom_ += size;
        if (pendingFrom_ >= pending_.size()) {
            // Deferred, since this runs inside the timer's own signal; clearing slicer_ keeps a
            // later setContent from deleting the same timer again.
            slicer_->deleteLater();
            slicer_ = nullptr;
            pending_.clear();
            finishContent();
        }
    });
    slicer_->start();
}

void CodeTextView::finishContent()
{
    setViewportMargins(gutterWidth(), 0, 0, 0);
    gutter_->setGeometry(QRect(contentsRect().left(), contentsRect().top(), gutterWidth(), contentsRect().height()));
    updateScrollRanges();
    viewport()->update();
    gutter_->update();
    emit contentReady();
}

// Tracks the longest line in character cells, a tab as a full 8. lineSoFar_ survives between
// calls, so a line cut by a slice is counted whole: "ab" then "cd" gives 4.
void CodeTextView::noteLineLengths(QStringView text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lineSoFar_ = 0;
            continue;
        }
        lineSoFar_ += c == QLatin1Char('\t') ? kTabChars : 1;
        longestLine_ = std::max(longestLine_, lineSoFar_);
    }
    updateScrollRanges();
}

int CodeTextView::blockCount() const
{
    return document_->blockCount();
}

QString CodeTextView::toPlainText() const
{
    return document_->toPlainText();
}

// Fractional, and the one row height that painting, hit testing and scrolling multiply by;
// rounding it in a single place would make rows drift apart further down. A line spacing of 16
// gives 24.
qreal CodeTextView::lineHeight() const
{
    return 1.5 * QFontMetricsF(font()).lineSpacing();
}

// Centres ascent plus descent in the row. With height 24, ascent 12 and descent 4 the free 8 is
// halved, and the baseline lies at 4 + 12 = 16.
qreal CodeTextView::baselineOffset() const
{
    const QFontMetricsF metrics(font());
    return (lineHeight() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
}

// Runs for text edits and for colour changes by a highlighter. When the block count or length
// changed, line numbers below may have shifted and the layouts from the first touched line on are
// dropped; when both stayed the same, just the touched lines are, so colouring one part of the
// file does not throw away the lines in sight elsewhere.
void CodeTextView::documentChanged(int from, int removed, int added)
{
    const int count = document_->blockCount();
    const bool shifted = count != knownBlocks_ || removed != added;
    const int first = document_->findBlock(from).blockNumber();
    // findBlock gives no valid block past the last character, so a change reaching the end counts
    // as reaching the last line.
    const int last =
        from + added >= document_->characterCount() ? count - 1 : document_->findBlock(from + added).blockNumber();
    std::erase_if(layouts_, [&](const auto& entry) {
        return first < 0 || (entry.first >= first && (shifted || entry.first <= last));
    });
    if (count != knownBlocks_) {
        knownBlocks_ = count;
        rowsDirty_ = true;
        if (!folding_) {
            setViewportMargins(gutterWidth(), 0, 0, 0);
        }
    }
    const int end = std::max(0, document_->characterCount() - 1);
    anchor_ = std::min(anchor_, end);
    position_ = std::min(position_, end);
    viewport()->update();
    gutter_->update();
}

const std::vector<int>& CodeTextView::rows() const
{
    if (rowsDirty_) {
        rows_.clear();
        rowOf_.assign(static_cast<std::size_t>(document_->blockCount()), -1);
        for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
            if (block.isVisible()) {
                rowOf_[static_cast<std::size_t>(block.blockNumber())] = static_cast<int>(rows_.size());
                rows_.push_back(block.blockNumber());
            }
        }
        rowsDirty_ = false;
    }
    return rows_;
}

int CodeTextView::rowOf(int block) const
{
    rows();
    return block >= 0 && block < static_cast<int>(rowOf_.size()) ? rowOf_[static_cast<std::size_t>(block)] : -1;
}

// Gives the cached layout of a line, or a fresh one split into pieces but not yet measured. A
// cached line is returned before the cache can be emptied, so paintRow may hold its reference
// while xOfPosition asks for the same line; asking for another line may invalidate it.
CodeTextView::LineLayout& CodeTextView::lineLayout(int block) const
{
    auto found = layouts_.find(block);
    if (found != layouts_.end()) {
        return found->second;
    }
    // Only the lines in sight are kept: a screenful, or a few when the view scrolls through.
    if (layouts_.size() > 512) {
        layouts_.clear();
    }
    LineLayout& line = layouts_[block];
    line.block = block;
    line.text = document_->findBlockByNumber(block).text();
    const int size = static_cast<int>(line.text.size());
    // bounds has one entry more than there are pieces: piece k covers bounds[k] up to bounds[k +
    // 1]. A line of 2.5 times kPieceChars gets four bounds and three pieces. A cut inside a
    // surrogate pair moves one unit right, so both halves are shaped together.
    line.bounds.push_back(0);
    for (int at = 0; at < size;) {
        int next = std::min(size, at + kPieceChars);
        if (next < size && line.text.at(next - 1).isHighSurrogate()) {
            ++next;
        }
        line.bounds.push_back(next);
        at = next;
    }
    if (line.bounds.size() == 1) {
        line.bounds.push_back(0);  // an empty line is one empty piece
    }
    // starts[k] is the left edge of piece k; measure appends one right edge per piece, so the last
    // entry is the width measured so far.
    line.starts.push_back(0);
    return line;
}

// Lays out one piece as a single unwrapped line with its own x starting at 0. Colours come in the
// line's columns and are cut and shifted: for a piece covering 100 to 200, a colour at 90 of
// length 30 becomes 0 with length 20.
std::unique_ptr<QTextLayout> CodeTextView::layOut(const LineLayout& line, int index,
                                                  const QList<QTextLayout::FormatRange>& colours) const
{
    const int from = line.bounds[static_cast<std::size_t>(index)];
    const int to = line.bounds[static_cast<std::size_t>(index) + 1];
    auto layout = std::make_unique<QTextLayout>(line.text.mid(from, to - from), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * kTabChars);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats;
    for (const QTextLayout::FormatRange& colour : colours) {
        const int start = std::max(colour.start, from);
        const int stop = std::min(colour.start + colour.length, to);
        if (start < stop) {
            formats.append({start - from, stop - start, colour.format});
        }
    }
    layout->setFormats(formats);
    layout->beginLayout();
    QTextLine textLine = layout->createLine();
    if (textLine.isValid()) {
        textLine.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// The common advance of the printable ASCII characters, or 0 if they differ; -1 means not yet
// computed, as after a font change. The comparison is exact because the value gets multiplied by
// the length of a whole piece.
qreal CodeTextView::asciiAdvance() const
{
    if (asciiAdvance_ < 0) {
        const QFontMetricsF metrics(font());
        asciiAdvance_ = metrics.horizontalAdvance(QLatin1Char('x'));
        for (char16_t c = 0x20; c < 0x7F; ++c) {
            if (metrics.horizontalAdvance(QChar(c)) != asciiAdvance_) {
                asciiAdvance_ = 0;
                break;
            }
        }
    }
    return asciiAdvance_;
}

// Measures pieces in order up to index, since a left edge is the sum of the widths before it.
// Pieces already measured are skipped, so repeated calls cost little.
void CodeTextView::measure(LineLayout& line, int index) const
{
    const int count = static_cast<int>(line.bounds.size()) - 1;
    index = std::clamp(index, 0, count - 1);
    if (index < static_cast<int>(line.pieces.size())) {
        return;
    }
    // The highlighter's colours of the whole line, cut to each piece.
    const QList<QTextLayout::FormatRange> colours = document_->findBlockByNumber(line.block).layout()->formats();
    // A piece of plain printable ASCII in a font where all of it is equally wide is as wide as its characters'
    // advances: pieces left of the view are only measured, so a jump to the end of long lines does not lay out all of
    // them.
    const qreal fixedAdvance = colours.isEmpty() ? asciiAdvance() : 0;
    while (static_cast<int>(line.pieces.size()) <= index) {
        const int k = static_cast<int>(line.pieces.size());
        const QStringView text = QStringView(line.text).mid(
            line.bounds[static_cast<std::size_t>(k)],
            line.bounds[static_cast<std::size_t>(k) + 1] - line.bounds[static_cast<std::size_t>(k)]);
        const bool simple = fixedAdvance > 0 && std::all_of(text.begin(), text.end(), [](QChar c) {
                                return c.unicode() >= 0x20 && c.unicode() < 0x7F;
                            });
        qreal width = 0;
        if (simple) {
            width = static_cast<qreal>(text.size()) * fixedAdvance;
            // A null entry means measured but not laid out; piece() fills it when the text is
            // needed.
            line.pieces.push_back(nullptr);
        } else {
            auto layout = layOut(line, k, colours);
            width = layout->lineCount() > 0 ? layout->lineAt(0).horizontalAdvance() : 0;
            line.pieces.push_back(std::move(layout));
        }
        line.starts.push_back(line.starts.back() + width);
        // The line's width is known once its last piece is measured. The range update is queued
        // because measuring also happens inside paint events, where moving scroll bars would
        // disturb the paint in progress.
        if (static_cast<int>(line.pieces.size()) == count && line.starts.back() > widest_) {
            widest_ = line.starts.back();
            QMetaObject::invokeMethod(const_cast<CodeTextView*>(this), &CodeTextView::updateScrollRanges,
                                      Qt::QueuedConnection);
        }
    }
}

QTextLayout* CodeTextView::piece(LineLayout& line, int index) const
{
    const int count = static_cast<int>(line.bounds.size()) - 1;
    index = std::clamp(index, 0, count - 1);
    measure(line, index);
    auto& layout = line.pieces[static_cast<std::size_t>(index)];
    if (!layout) {
        layout = layOut(line, index, document_->findBlockByNumber(line.block).layout()->formats());
    }
    return layout.get();
}

// Finds the piece that holds x, measuring no further right than needed. With edges 0, 800, 1600,
// 2400, an x of 900 passes piece 0 and stops at piece 1. An x past the end gives the last piece; a
// negative x disables the stop and so measures the whole line, as lineRect wants.
int CodeTextView::pieceAt(LineLayout& line, qreal x) const
{
    const int count = static_cast<int>(line.bounds.size()) - 1;
    int k = 0;
    while (k < count - 1) {
        measure(line, k);
        if (x >= 0 && line.starts[static_cast<std::size_t>(k) + 1] > x) {
            break;
        }
        ++k;
    }
    measure(line, k);
    return k;
}

qreal CodeTextView::xOfPosition(int block, int column) const
{
    LineLayout& line = lineLayout(block);
    // Searches the inner bounds alone, so the line's end stays in the last piece. With bounds 0,
    // 100, 200, 250, column 100 belongs to piece 1 and column 250 to piece 2. An empty line has no
    // inner bounds and gives piece 0.
    const auto after = std::upper_bound(line.bounds.begin() + 1, line.bounds.end() - 1, column);
    const int k = static_cast<int>(after - line.bounds.begin()) - 1;
    QTextLayout* layout = piece(line, k);
    const int inPiece = column - line.bounds[static_cast<std::size_t>(k)];
    return line.starts[static_cast<std::size_t>(k)] +
           (layout->lineCount() > 0 ? layout->lineAt(0).cursorToX(inPiece) : 0);
}

int CodeTextView::columnAt(int block, qreal x) const
{
    if (x <= 0) {
        return 0;
    }
    LineLayout& line = lineLayout(block);
    const int k = pieceAt(line, x);
    QTextLayout* layout = piece(line, k);
    // xToCursor picks the gap between characters nearest to x, counted from the piece's start; the
    // piece's bound turns that into a column of the line.
    const int inPiece =
        layout->lineCount() > 0 ? layout->lineAt(0).xToCursor(x - line.starts[static_cast<std::size_t>(k)]) : 0;
    return std::min(static_cast<int>(line.text.size()), line.bounds[static_cast<std::size_t>(k)] + inPiece);
}

QRectF CodeTextView::lineRect(int line) const
{
    const int row = rowOf(line);
    if (row < 0) {
        return {};
    }
    LineLayout& layout = lineLayout(line);
    pieceAt(layout, -1);
    return {static_cast<qreal>(kTextMargin - horizontalScrollBar()->value()),
            row * lineHeight() - verticalScrollBar()->value(), layout.starts.back(), lineHeight()};
}

// Clamping the row means a point above the text gives the first row and one below it the last, so
// a drag out of the view still has a position. At scroll 0 and height 24, y 50 gives row 2.
int CodeTextView::positionAt(const QPoint& viewportPoint) const
{
    const std::vector<int>& shown = rows();
    if (shown.empty()) {
        return 0;
    }
    const int row =
        std::clamp(static_cast<int>(std::floor((viewportPoint.y() + verticalScrollBar()->value()) / lineHeight())), 0,
                   static_cast<int>(shown.size()) - 1);
    const int block = shown[static_cast<std::size_t>(row)];
    const qreal x = viewportPoint.x() + horizontalScrollBar()->value() - kTextMargin;
    return document_->findBlockByNumber(block).position() + columnAt(block, x);
}

QRectF CodeTextView::characterRect(int position) const
{
    const QTextBlock block = document_->findBlock(position);
    const QRectF line = lineRect(block.blockNumber());
    if (!block.isValid() || line.height() <= 0) {
        return {};
    }
    const int column = position - block.position();
    const qreal left = xOfPosition(block.blockNumber(), column);
    // nextPosition keeps a surrogate pair in one box. At the line's end there is no character, so
    // the box is 1 pixel wide.
    const qreal right = column < block.length() - 1
                            ? xOfPosition(block.blockNumber(), nextPosition(position) - block.position())
                            : left + 1;
    return {line.left() + left, line.top(), std::max<qreal>(1, right - left), line.height()};
}

QTextCursor CodeTextView::textCursor() const
{
    QTextCursor cursor(document_);
    cursor.setPosition(anchor_);
    cursor.setPosition(position_, QTextCursor::KeepAnchor);
    return cursor;
}

// Callers may pass offsets out of range or reversed; both are clamped and the caret ends at
// position. The anchor is set first, because moveTo announces the selection with it.
void CodeTextView::select(int anchor, int position)
{
    const int end = std::max(0, document_->characterCount() - 1);
    anchor_ = std::clamp(anchor, 0, end);
    moveTo(std::clamp(position, 0, end), true);
}

void CodeTextView::selectAll()
{
    select(0, document_->characterCount() - 1);
}

// Works on document positions, so lines folded away inside the selection are part of the result,
// and copy puts them on the clipboard.
QString CodeTextView::selectedText() const
{
    if (anchor_ == position_) {
        return {};
    }
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void CodeTextView::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void CodeTextView::setColours(const QColor& background, const QColor& text)
{
    background_ = background;
    text_ = text;
    viewport()->update();
    gutter_->update();
}

QColor CodeTextView::background() const
{
    return background_.isValid() ? background_ : palette().color(QPalette::Base);
}

QColor CodeTextView::textColour() const
{
    return text_.isValid() ? text_ : palette().color(QPalette::Text);
}

// Fixed when folding; else it grows with the digits of the line count. For 250 lines and digits 8
// wide it is 10 + 24 + 15 = 49, so margins and gutter geometry need setting again when the count
// changes.
int CodeTextView::gutterWidth() const
{
    if (folding_) {
        return 80;
    }
    const int digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
    return 10 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + 15;
}

// Also the range check for folded_, which has the same length as foldEnds_: isFolded and
// toggleFold index after it has said yes.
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
    QTextBlock block = document_->findBlockByNumber(line + 1);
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
    // Changing visibility does not report a document change, so the table is marked by hand,
    // before outOfSight asks rowOf.
    rowsDirty_ = true;
    // A selection end inside the hidden lines moves to the end of the folded line.
    const QTextBlock foldLine = document_->findBlockByNumber(line);
    const int foldEnd = foldLine.position() + foldLine.length() - 1;
    auto outOfSight = [&](int position) { return rowOf(document_->findBlock(position).blockNumber()) < 0; };
    if (outOfSight(anchor_)) {
        anchor_ = foldEnd;
    }
    if (outOfSight(position_)) {
        position_ = foldEnd;
    }
    updateScrollRanges();
    viewport()->update();
    gutter_->update();
}

// Recomputes both ranges from the row count, the width figures and the viewport size. 200 rows of
// 24 are 4800 high, so a viewport of 600 gives a vertical maximum of 4200. Setting a range also
// pulls the current value back into it.
void CodeTextView::updateScrollRanges()
{
    const qreal height = lineHeight();
    const int contentHeight = static_cast<int>(std::ceil(static_cast<qreal>(rows().size()) * height));
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, contentHeight - viewport()->height()));
    vertical->setPageStep(viewport()->height());
    vertical->setSingleStep(static_cast<int>(std::lround(height)));
    // The widest line is estimated from the longest one until it has been laid out.
    const qreal estimate = static_cast<qreal>(longestLine_) * QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x'));
    const int contentWidth = static_cast<int>(std::ceil(std::max(estimate, widest_))) + 2 * kTextMargin;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(20);
}

// Scrolls by the least amount that shows the caret. Row 30 at height 24 spans 720 to 744; from
// scroll 0 in a viewport of 600 the value becomes 144. Sideways, kTextMargin is kept free next to
// the caret. A caret in a folded line has no row and scrolls nothing.
void CodeTextView::ensurePositionVisible()
{
    const QTextBlock block = document_->findBlock(position_);
    const int row = rowOf(block.blockNumber());
    if (row < 0) {
        return;
    }
    const qreal height = lineHeight();
    QScrollBar* vertical = verticalScrollBar();
    const qreal top = row * height;
    if (top < vertical->value()) {
        vertical->setValue(static_cast<int>(std::floor(top)));
    } else if (top + height > vertical->value() + viewport()->height()) {
        vertical->setValue(static_cast<int>(std::ceil(top + height)) - viewport()->height());
    }
    QScrollBar* horizontal = horizontalScrollBar();
    const qreal x = xOfPosition(block.blockNumber(), position_ - block.position()) + kTextMargin;
    if (x < horizontal->value()) {
        horizontal->setValue(static_cast<int>(std::floor(x)) - kTextMargin);
    } else if (x + kTextMargin > horizontal->value() + viewport()->width()) {
        horizontal->setValue(static_cast<int>(std::ceil(x)) + kTextMargin - viewport()->width());
    }
}

// The common end of caret moves: scrolls, repaints, informs screen readers and emits
// selectionChanged. It does not clamp, so callers pass a position within the document. It also
// forgets the preferred column, which moveRows therefore restores afterwards.
void CodeTextView::moveTo(int position, bool keepAnchor)
{
    position_ = position;
    if (!keepAnchor) {
        anchor_ = position;
    }
    preferredColumn_ = -1;
    ensurePositionVisible();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent caret(this, position_);
        QAccessible::updateAccessibility(&caret);
        QAccessibleTextSelectionEvent selection(this, std::min(anchor_, position_), std::max(anchor_, position_));
        QAccessible::updateAccessibility(&selection);
    }
    emit selectionChanged();
}

int CodeTextView::previousPosition(int position) const
{
    if (position <= 0) {
        return 0;
    }
    int at = position - 1;
    if (at > 0 && document_->characterAt(at).isLowSurrogate() && document_->characterAt(at - 1).isHighSurrogate()) {
        --at;
    }
    const int block = document_->findBlock(at).blockNumber();
    if (rowOf(block) >= 0) {
        return at;
    }
    // Folded away: the end of the shown line above.
    const auto above = std::lower_bound(rows_.begin(), rows_.end(), block);
    if (above == rows_.begin()) {
        return position;
    }
    const QTextBlock target = document_->findBlockByNumber(*(above - 1));
    return target.position() + target.length() - 1;
}

// The mirror image: from the end of a folded line it goes to the start of the next shown line, and
// it stays put when nothing is shown below.
int CodeTextView::nextPosition(int position) const
{
    const int end = std::max(0, document_->characterCount() - 1);
    if (position >= end) {
        return end;
    }
    int at = position + 1;
    if (at < end && document_->characterAt(at).isLowSurrogate() && document_->characterAt(at - 1).isHighSurrogate()) {
        ++at;
    }
    const int block = document_->findBlock(at).blockNumber();
    if (rowOf(block) >= 0) {
        return at;
    }
    const auto below = std::lower_bound(rows_.begin(), rows_.end(), block);
    return below == rows_.end() ? position : document_->findBlockByNumber(*below).position();
}

// Moves by shown rows and keeps the column. From column 40 through a line of 10 characters the
// caret sits at 10, then returns to 40 on the next long line, since preferredColumn_ is written
// again after moveTo has cleared it.
void CodeTextView::moveRows(int delta, bool keepAnchor)
{
    const std::vector<int>& shown = rows();
    if (shown.empty()) {
        return;
    }
    const QTextBlock block = document_->findBlock(position_);
    const int column = preferredColumn_ >= 0 ? preferredColumn_ : position_ - block.position();
    const int row = std::max(0, rowOf(block.blockNumber()));
    const int target = std::clamp(row + delta, 0, static_cast<int>(shown.size()) - 1);
    const QTextBlock to = document_->findBlockByNumber(shown[static_cast<std::size_t>(target)]);
    moveTo(to.position() + std::min(column, to.length() - 1), keepAnchor);
    preferredColumn_ = column;
}

// Looks at the character before the position, so right after a word it returns that word's start,
// and with no word there the position itself. Both word searches stay within the line.
int CodeTextView::wordStart(int position) const
{
    const QTextBlock block = document_->findBlock(position);
    const QString text = block.text();
    int column = position - block.position();
    while (column > 0 && isWordChar(text.at(column - 1))) {
        --column;
    }
    return block.position() + column;
}

int CodeTextView::wordEnd(int position) const
{
    const QTextBlock block = document_->findBlock(position);
    const QString text = block.text();
    int column = position - block.position();
    while (column < text.size() && isWordChar(text.at(column))) {
        ++column;
    }
    return block.position() + column;
}

// What the rows of one paint event share.
struct CodeTextView::RowPainting {
    QPainter& p;
    QPalette colours;
    QFontMetricsF metrics;
    QTextCharFormat selectedText;
    qreal height = 0;
    qreal baseline = 0;
    qreal x0 = 0;    // where the text's x = 0 lies in the viewport
    qreal left = 0;  // the painted span, in the text's x
    qreal right = 0;
    int selectFrom = 0;
    int selectTo = 0;
};

// Paints the rows that cross the exposed rectangle. With scroll 100 and height 24, a rectangle
// from y 0 starts at row 4, drawn at 96 - 100 = -4.
void CodeTextView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QPalette colours = palette();
    p.fillRect(event->rect(), background());
    p.setPen(textColour());
    const std::vector<int>& shown = rows();
    if (shown.empty()) {
        return;
    }
    const int scrollY = verticalScrollBar()->value();
    const qreal x0 = kTextMargin - horizontalScrollBar()->value();
    RowPainting paint{p, colours, QFontMetricsF(font())};
    paint.height = lineHeight();
    paint.baseline = baselineOffset();
    paint.x0 = x0;
    paint.left = event->rect().left() - x0;
    paint.right = event->rect().right() + 1 - x0;
    paint.selectFrom = std::min(anchor_, position_);
    paint.selectTo = std::max(anchor_, position_);
    paint.selectedText.setForeground(colours.color(QPalette::HighlightedText));
    const int firstRow = std::max(0, static_cast<int>(std::floor((event->rect().top() + scrollY) / paint.height)));
    const int lastRow = std::min(static_cast<int>(shown.size()) - 1,
                                 static_cast<int>(std::floor((event->rect().bottom() + scrollY) / paint.height)));
    for (int row = firstRow; row <= lastRow; ++row) {
        paintRow(paint, shown[static_cast<std::size_t>(row)], row * paint.height - scrollY);
    }
}

void CodeTextView::paintRow(RowPainting& paint, int block, qreal top)
{
    const int blockStart = document_->findBlockByNumber(block).position();
    LineLayout& line = lineLayout(block);
    const bool reachedEnd = paintPieces(paint, line, blockStart, top);
    const int lineEnd = blockStart + static_cast<int>(line.text.size());
    // When the last piece was painted the whole line is measured, so starts.back() is its right
    // end. For "abc" at 0 and a selection 1 to 4, lineEnd is 3 and the break is marked.
    if (reachedEnd && paint.selectFrom <= lineEnd && paint.selectTo > lineEnd) {
        // The selected line break: a space's width past the end of the line.
        paint.p.fillRect(
            QRectF(paint.x0 + line.starts.back(), top, paint.metrics.horizontalAdvance(QLatin1Char(' ')), paint.height),
            paint.colours.color(QPalette::Highlight));
    }
    if (hasFocus() && position_ >= blockStart && position_ <= lineEnd) {
        const qreal x = paint.x0 + xOfPosition(block, position_ - blockStart);
        paint.p.fillRect(QRectF(x, top + paint.baseline - paint.metrics.ascent(), 1,
                                paint.metrics.ascent() + paint.metrics.descent()),
                         textColour());
    }
}

bool CodeTextView::paintPieces(RowPainting& paint, LineLayout& line, int blockStart, qreal top)
{
    const int count = static_cast<int>(line.bounds.size()) - 1;
    bool reachedEnd = false;
    for (int k = pieceAt(line, std::max<qreal>(0, paint.left)); k < count; ++k) {
        measure(line, k);
        const qreal start = line.starts[static_cast<std::size_t>(k)];
        if (start > paint.right) {
            break;
        }
        QTextLayout* layout = piece(line, k);
        reachedEnd = k == count - 1;
        const int from = blockStart + line.bounds[static_cast<std::size_t>(k)];
        const int to = blockStart + line.bounds[static_cast<std::size_t>(k) + 1];
        QList<QTextLayout::FormatRange> selections;
        if (paint.selectFrom < to && paint.selectTo > from && layout->lineCount() > 0) {
            const int a = std::max(paint.selectFrom, from) - from;
            const int b = std::min(paint.selectTo, to) - from;
            const QTextLine textLine = layout->lineAt(0);
            const qreal xa = textLine.cursorToX(a);
            const qreal xb = textLine.cursorToX(b);
            // The highlight fills the full row height, and min and abs allow for right-to-left
            // runs, where b may lie left of a.
            paint.p.fillRect(QRectF(paint.x0 + start + std::min(xa, xb), top, std::abs(xb - xa), paint.height),
                             paint.colours.color(QPalette::Highlight));
            selections.append({a, b - a, paint.selectedText});
        }
        // A fallback font may give the piece another ascent; subtracting it puts the baselines of
        // different pieces at the same height. Baseline 16 and ascent 12 place the piece 4 below
        // the row's top.
        const qreal ascent = layout->lineCount() > 0 ? layout->lineAt(0).ascent() : paint.metrics.ascent();
        layout->draw(&paint.p, QPointF(paint.x0 + start, top + paint.baseline - ascent), selections);
    }
    return reachedEnd;
}

void CodeTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect cr = contentsRect();
    gutter_->setGeometry(QRect(cr.left(), cr.top(), gutterWidth(), cr.height()));
    updateScrollRanges();
}

// Painting reads the scroll bar values, so a scroll needs a repaint of both widgets and moves no
// pixels.
void CodeTextView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    viewport()->update();
    gutter_->update();
}

void CodeTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Pieces, advances and widths were measured in the old font. The longest line counts
        // characters and stays valid.
        layouts_.clear();
        asciiAdvance_ = -1;
        widest_ = 0;
        setViewportMargins(gutterWidth(), 0, 0, 0);
        updateScrollRanges();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        viewport()->update();
        gutter_->update();
    }
}

void CodeTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    const QStyleHints* hints = QGuiApplication::styleHints();
    // Qt reports no triple click: it is a press soon after a double click and near it. The flag is
    // cleared on each left press, so a fourth press places the caret like a first one.
    const bool tripleClick =
        doubleClicked_ && event->timestamp() >= doubleClickTime_ &&
        event->timestamp() - doubleClickTime_ < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
        (at - doubleClickPoint_).manhattanLength() < hints->startDragDistance();
    doubleClicked_ = false;
    if (tripleClick) {
        const auto [start, end] = unitAround(DragUnit::Line, positionAt(at));
        select(start, end);
        // startDrag takes the current selection as its origin, so select has to come first; the
        // same holds for the double click.
        startDrag(DragUnit::Line, at);
        return;
    }
    moveTo(positionAt(at), event->modifiers().testFlag(Qt::ShiftModifier));
    startDrag(DragUnit::Character, at);
}

void CodeTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        return;
    }
    if (event->buttons().testFlag(Qt::LeftButton)) {
        dragTo(event->position().toPoint());
    } else {
        // The release went elsewhere.
        stopDrag();
    }
}

void CodeTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        stopDrag();
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Systems with a primary selection, such as X11, get the selected text for middle-click
        // pasting; the ordinary clipboard is left alone.
        if (clipboard->supportsSelection() && anchor_ != position_) {
            clipboard->setText(selectedText(), QClipboard::Selection);
        }
    }
}

void CodeTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    const auto [start, end] = unitAround(DragUnit::Word, positionAt(point));
    select(start, end);
    startDrag(DragUnit::Word, point);
    doubleClicked_ = true;
    doubleClickTime_ = event->timestamp();
    doubleClickPoint_ = point;
}

void CodeTextView::startDrag(DragUnit unit, const QPoint& viewportPoint)
{
    dragging_ = true;
    dragUnit_ = unit;
    dragPoint_ = viewportPoint;
    originStart_ = std::min(anchor_, position_);
    originEnd_ = std::max(anchor_, position_);
}

// Gives the start and end of the unit at a position. In "ab\ncd" position 1 as a line gives 0 to
// 3, break included; position 4 gives 3 to 5, as nothing follows. In "foo bar" position 3 as a
// word gives 0 to 3.
std::pair<int, int> CodeTextView::unitAround(DragUnit unit, int position) const
{
    if (unit == DragUnit::Line) {
        // The whole line with its line break; a folded line with the lines it hides.
        const QTextBlock block = document_->findBlock(position);
        return {block.position(), nextPosition(block.position() + block.length() - 1)};
    }
    if (unit == DragUnit::Word) {
        const int start = wordStart(position);
        const int end = wordEnd(position);
        // Between words: the one character.
        return start == end ? std::pair(position, nextPosition(position)) : std::pair(start, end);
    }
    return {position, position};
}

// Keeps the starting unit selected whichever way the drag goes by switching the anchor. In "one
// two three", starting on "two" (4 to 7), a word drag to position 1 selects from 7 back to 0, and
// one to position 9 selects from 4 to 13.
void CodeTextView::extendTo(int position)
{
    if (dragUnit_ == DragUnit::Character) {
        moveTo(position, true);
        return;
    }
    const auto [start, end] = unitAround(dragUnit_, position);
    if (position < originStart_) {
        anchor_ = originEnd_;
        moveTo(start, true);
    } else {
        anchor_ = originStart_;
        moveTo(std::max(end, originEnd_), true);
    }
}

void CodeTextView::dragTo(const QPoint& viewportPoint)
{
    dragPoint_ = viewportPoint;
    extendTo(positionAt(viewportPoint));
    if (viewport()->rect().contains(viewportPoint)) {
        if (autoScroller_) {
            autoScroller_->stop();
        }
        return;
    }
    if (!autoScroller_) {
        autoScroller_ = new QTimer(this);
        autoScroller_->setObjectName(QStringLiteral("autoScroller"));
        autoScroller_->setInterval(kAutoScrollMs);
        connect(autoScroller_, &QTimer::timeout, this, &CodeTextView::autoScroll);
    }
    // A running timer is left alone; restarting it on each mouse move would put off its next
    // timeout again and again.
    if (!autoScroller_->isActive()) {
        autoScroller_->start();
    }
}

// Repeats while the pointer rests outside, when no mouse events come, using the last dragPoint_.
// It ends itself once the drag is over or the view is hidden.
void CodeTextView::autoScroll()
{
    if (!dragging_ || !isVisible()) {
        stopDrag();
        return;
    }
    // The further out the pointer, the faster; the selection follows to the edge the text moves in from.
    const QRect inside = viewport()->rect();
    auto steps = [](int overshoot, qreal unit) {
        if (overshoot == 0) {
            return 0;
        }
        // At least one unit and at most ten: an overshoot of 50 with a unit of 24 gives 1 + 2 = 3
        // units, 72 pixels.
        const int count = std::min(10, 1 + static_cast<int>(std::abs(overshoot) / unit));
        return (overshoot < 0 ? -1 : 1) * static_cast<int>(std::ceil(count * unit));
    };
    const int overX = dragPoint_.x() < inside.left()    ? dragPoint_.x() - inside.left()
                      : dragPoint_.x() > inside.right() ? dragPoint_.x() - inside.right()
                                                        : 0;
    const int overY = dragPoint_.y() < inside.top()      ? dragPoint_.y() - inside.top()
                      : dragPoint_.y() > inside.bottom() ? dragPoint_.y() - inside.bottom()
                                                         : 0;
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    vertical->setValue(vertical->value() + steps(overY, lineHeight()));
    horizontal->setValue(horizontal->value() + steps(overX, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x'))));
    const QPoint edge(std::clamp(dragPoint_.x(), inside.left(), inside.right()),
                      std::clamp(dragPoint_.y(), inside.top(), inside.bottom()));
    // Read after scrolling, so the selection takes in the text that has just come into view.
    extendTo(positionAt(edge));
}

void CodeTextView::stopDrag()
{
    dragging_ = false;
    if (autoScroller_) {
        autoScroller_->stop();
    }
}

// Keys handled here return without reaching QAbstractScrollArea, whose own handling would scroll
// the view instead of moving the caret.
void CodeTextView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const QTextBlock block = document_->findBlock(position_);
    // One row fewer than fit, so a page keeps a line of context: 600 over 24 gives 25 and moves
    // 24. Tiny views still move by 1.
    const int pageRows = std::max(1, static_cast<int>(viewport()->height() / lineHeight()) - 1);
    switch (event->key()) {
        case Qt::Key_Left:
            if (control) {
                int at = previousPosition(position_);
                // Steps back over blanks and punctuation but not past the line's start. In "foo
                // bar" with the caret at 4 it goes from 3 to 2, and wordStart gives 0.
                while (at > block.position() && at < position_ && !isWordChar(document_->characterAt(at))) {
                    at = previousPosition(at);
                }
                moveTo(wordStart(at), shift);
            } else {
                moveTo(previousPosition(position_), shift);
            }
            return;
        case Qt::Key_Right:
            if (control) {
                int at = position_;
                while (at < block.position() + block.length() - 1 && !isWordChar(document_->characterAt(at))) {
                    at = nextPosition(at);
                }
                const int end = wordEnd(at);
                // At the end of the line nothing was skipped and no word follows, so the caret
                // goes on to the next line.
                moveTo(end == position_ ? nextPosition(position_) : end, shift);
            } else {
                moveTo(nextPosition(position_), shift);
            }
            return;
        case Qt::Key_Up:
            moveRows(-1, shift);
            return;
        case Qt::Key_Down:
            moveRows(1, shift);
            return;
        case Qt::Key_PageUp:
            moveRows(-pageRows, shift);
            return;
        case Qt::Key_PageDown:
            moveRows(pageRows, shift);
            return;
        case Qt::Key_Home:
            moveTo(control ? 0 : block.position(), shift);
            return;
        case Qt::Key_End:
            moveTo(control ? std::max(0, document_->characterCount() - 1) : block.position() + block.length() - 1,
                   shift);
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}

void CodeTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &CodeTextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(anchor_ != position_);
    QAction* selectAllAction = menu.addAction(tr("Select All"), this, &CodeTextView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

void CodeTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CodeTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The release may go to another window, which would leave the drag and its timer running.
    stopDrag();
    viewport()->update();
}

void CodeTextView::paintGutter(QPaintEvent* event)
{
    QPainter p(gutter_);
    p.fillRect(event->rect(), background());
    QColor numberColor = textColour();
    numberColor.setAlphaF(0.45F);
    p.setPen(numberColor);
    p.setFont(font());
    const QFontMetricsF metrics(font());
    const std::vector<int>& shown = rows();
    const qreal height = lineHeight();
    const qreal baseline = baselineOffset();
    const int scrollY = verticalScrollBar()->value();
    // Right edge of the numbers; with folding it is 80 - 10 - 14 = 56, which leaves room for the
    // handle to its right.
    const int numberRight = gutterWidth() - 10 - (folding_ ? kFoldHandleWidth : 0);
    const int firstRow = std::max(0, static_cast<int>(std::floor((event->rect().top() + scrollY) / height)));
    const int lastRow = std::min(static_cast<int>(shown.size()) - 1,
                                 static_cast<int>(std::floor((event->rect().bottom() + scrollY) / height)));
    for (int row = firstRow; row <= lastRow; ++row) {
        const int line = shown[static_cast<std::size_t>(row)];
        const qreal y = row * height - scrollY + baseline;
        const QString number = QString::number(line + 1);
        p.drawText(QPointF(numberRight - metrics.horizontalAdvance(number), y), number);
        if (canFold(line)) {
            const QString handle = isFolded(line) ? QStringLiteral("\u25B8") : QStringLiteral("\u25BE");
            p.drawText(QPointF(numberRight + 2 + (kFoldHandleWidth - metrics.horizontalAdvance(handle)) / 2, y),
                       handle);
        }
    }
}

// A click anywhere in the row's strip toggles its fold. Unlike in positionAt the row is not
// clamped, so clicks below the last row do nothing, and toggleFold ignores lines without a fold.
void CodeTextView::gutterClicked(const QPoint& pos)
{
    if (!folding_) {
        return;
    }
    const std::vector<int>& shown = rows();
    const int row = static_cast<int>(std::floor((pos.y() + verticalScrollBar()->value()) / lineHeight()));
    if (row >= 0 && row < static_cast<int>(shown.size())) {
        toggleFold(shown[static_cast<std::size_t>(row)]);
    }
}

}  // namespace sondrix::ui::viewers
