#pragma once
// A read-only text view with a gutter of line numbers and, when asked, folding handles for indented blocks.
// Every line is 1.5 times the font's line spacing high. Long lines scroll horizontally, never wrap.
// The text lives in a QTextDocument (so a QSyntaxHighlighter can colour it), but the view lays out and paints
// only the lines in sight, and a long line only the pieces of it in sight: opening a file of very long lines
// costs a screenful of layout, not the file's.
// THREADING: main thread only.
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QTextCursor>
#include <QTextLayout>

class QTextDocument;
class QTimer;

namespace sondrix::ui::viewers {

class LineDocumentLayout;

// The lines a fold starting at each line hides: a line followed by lines indented deeper (blank lines in between
// included) starts a fold that ends before the next line indented no deeper. -1 where no fold starts.
std::vector<int> foldEnds(const QStringList& lines);

class CodeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CodeTextView(bool folding, QWidget* parent = nullptr);
    ~CodeTextView() override;

    // Text of this size or more is put into the view in slices, so that the window keeps drawing.
    static constexpr qsizetype kSliceChars = 256 * 1024;
    // A line is laid out in pieces of this many characters, each only when it comes into sight.
    static constexpr int kPieceChars = 1024;
    // Space between the gutter and the text.
    static constexpr int kTextMargin = 4;
    // While a drag holds the pointer outside the text, the view scrolls towards it at this pace.
    static constexpr int kAutoScrollMs = 50;

    // Replaces the text; fold regions are found anew unless given (foldEnds of its lines). contentReady follows
    // once the whole text is in, at once for short texts.
    void setContent(const QString& text, std::optional<std::vector<int>> folds = std::nullopt);
    bool isContentReady() const { return pending_.isEmpty(); }
    QTextDocument* document() const { return document_; }
    int blockCount() const;
    QString toPlainText() const;

    // The height of every line: 1.5 times the font's line spacing.
    qreal lineHeight() const;
    // Where a line (0-based) is drawn, in viewport coordinates: its full height and its text's width; empty for a
    // folded-away line.
    QRectF lineRect(int line) const;
    // The box of the character at a document position, in viewport coordinates (at a line's end, a caret's width).
    QRectF characterRect(int position) const;
    // The document position under a viewport point (the nearest one on the nearest shown line).
    int positionAt(const QPoint& viewportPoint) const;

    QTextCursor textCursor() const;
    int anchor() const { return anchor_; }
    int position() const { return position_; }
    // Selects from `anchor` to `position` (document positions) and scrolls the position into sight.
    void select(int anchor, int position);
    void selectAll();
    // The selection with line breaks as "\n".
    QString selectedText() const;
    void copy() const;

    // The background and plain text colours, kept apart from the palette: a new style sheet polishes the widgets
    // again and gives them back the palette they had before. Unset, the palette's base and text colours.
    void setColours(const QColor& background, const QColor& text);
    QColor background() const;
    QColor textColour() const;

    int gutterWidth() const;
    bool canFold(int line) const;
    bool isFolded(int line) const;
    // Hides or shows the lines of the fold starting at `line` (0-based).
    void toggleFold(int line);
    QWidget* gutter() const { return gutter_; }

signals:
    void contentReady();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class CodeGutter;
    friend class LineDocumentLayout;

    // One line's layout, piece by piece; starts[k] is where piece k begins (known for the pieces measured, whose
    // layout may still be missing).
    struct LineLayout {
        int block = 0;
        QString text;
        std::vector<int> bounds;  // piece k is text[bounds[k], bounds[k + 1])
        std::vector<std::unique_ptr<QTextLayout>> pieces;
        std::vector<qreal> starts;
    };
    void documentChanged(int from, int removed, int added);
    void noteLineLengths(QStringView text);
    void finishContent();
    int previousPosition(int position) const;
    int nextPosition(int position) const;
    void moveRows(int delta, bool keepAnchor);
    LineLayout& lineLayout(int block) const;
    // Lays out the pieces of the line up to the one that covers x (or all with x < 0); the piece index.
    int pieceAt(LineLayout& line, qreal x) const;
    // The layout of piece `index`, made when first needed.
    QTextLayout* piece(LineLayout& line, int index) const;
    // Finds where the pieces up to `index` end, laying out only those whose width is not known without.
    void measure(LineLayout& line, int index) const;
    // The advance every printable ASCII character has in the font, 0 when they differ.
    qreal asciiAdvance() const;
    std::unique_ptr<QTextLayout> layOut(const LineLayout& line, int index,
                                        const QList<QTextLayout::FormatRange>& colours) const;
    qreal xOfPosition(int block, int column) const;
    int columnAt(int block, qreal x) const;
    const std::vector<int>& rows() const;
    int rowOf(int block) const;
    qreal baselineOffset() const;
    void updateScrollRanges();
    void ensurePositionVisible();
    void moveTo(int position, bool keepAnchor);
    int wordStart(int position) const;
    int wordEnd(int position) const;
    enum class DragUnit { Character, Word, Line };
    void startDrag(DragUnit unit, const QPoint& viewportPoint);
    // The word (one character between words) or the line around a position.
    std::pair<int, int> unitAround(DragUnit unit, int position) const;
    void dragTo(const QPoint& viewportPoint);
    // Moves the selection's end towards `position` in whole units of the drag: after a double click words,
    // after a triple click lines, keeping the unit the drag started on selected.
    void extendTo(int position);
    void autoScroll();
    void stopDrag();
    struct RowPainting;
    void paintRow(RowPainting& paint, int block, qreal top);
    // Draws the pieces of the line that the painted span shows; whether the last piece was among them.
    bool paintPieces(RowPainting& paint, LineLayout& line, int blockStart, qreal top);
    void paintGutter(QPaintEvent* event);
    void gutterClicked(const QPoint& pos);

    bool folding_;
    QTextDocument* document_;
    LineDocumentLayout* documentLayout_;
    QWidget* gutter_;
    std::vector<int> foldEnds_;
    std::vector<bool> folded_;
    QString pending_;  // a text being put in slice by slice, from pendingFrom_ on
    qsizetype pendingFrom_ = 0;
    QTimer* slicer_ = nullptr;
    int knownBlocks_ = 1;
    qsizetype longestLine_ = 0;  // characters, tabs counted as a tab stop's worth
    qsizetype lineSoFar_ = 0;    // the line being scanned while slices go in
    mutable qreal widest_ = 0;   // the widest line laid out so far
    mutable qreal asciiAdvance_ = -1;
    mutable std::unordered_map<int, LineLayout> layouts_;
    mutable std::vector<int> rows_;   // the shown blocks, top to bottom
    mutable std::vector<int> rowOf_;  // each block's row, -1 when folded away
    mutable bool rowsDirty_ = true;
    int anchor_ = 0;
    int position_ = 0;
    int preferredColumn_ = -1;
    bool dragging_ = false;
    DragUnit dragUnit_ = DragUnit::Character;
    int originStart_ = 0;  // the word or line the drag started on
    int originEnd_ = 0;
    QPoint dragPoint_;  // where the held pointer was last seen, in viewport coordinates
    QTimer* autoScroller_ = nullptr;
    // The last double click, so that a press soon after at the same place selects the line.
    QPoint doubleClickPoint_;
    quint64 doubleClickTime_ = 0;
    bool doubleClicked_ = false;
    QColor background_;
    QColor text_;
};

}  // namespace sondrix::ui::viewers
