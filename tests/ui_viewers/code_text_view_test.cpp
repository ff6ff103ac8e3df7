// The line layout of the text and code views: line heights, the gutter beside its lines, folding, hit testing,
// selection and copy by mouse and keyboard, and very long lines laid out in pieces.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "support/run_task.h"
#include "ui/viewers/text/code_text_view.h"

using namespace sondrix::ui::viewers;
using sondrix::testing::waitUntil;

namespace {

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines << QString::number(i);
    }
    return lines.join(QLatin1Char('\n'));
}

void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           quint64 timestamp = 0)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, modifiers);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(target, &event);
}

// Press, release, double click and release at `at` from time `start` on (ms), as the window system sends them.
void doubleClick(QWidget* target, QPointF at, quint64 start)
{
    mouse(target, QEvent::MouseButtonPress, at, Qt::NoModifier, start);
    mouse(target, QEvent::MouseButtonRelease, at, Qt::NoModifier, start + 20);
    mouse(target, QEvent::MouseButtonDblClick, at, Qt::NoModifier, start + 80);
    mouse(target, QEvent::MouseButtonRelease, at, Qt::NoModifier, start + 100);
}

void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(target, &event);
}

// The rows of an image that hold ink (pixels other than the background) between two columns and two rows.
std::pair<int, int> inkRows(const QImage& image, int left, int right, int top, int bottom, QRgb background)
{
    int first = -1;
    int last = -1;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        for (int x = left; x < right; ++x) {
            if (image.pixel(x, y) != background) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

class View : public ::testing::Test {
protected:
    void open(const QString& text, bool folding = false)
    {
        view = std::make_unique<CodeTextView>(folding);
        view->resize(400, 300);
        view->setContent(text);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return view->isContentReady(); }));
    }
    QPointF lineCentre(int line, int column = 0) const
    {
        const QRectF at = view->lineRect(line);
        const qreal advance = QFontMetricsF(view->font()).horizontalAdvance(QLatin1Char('0'));
        return {at.left() + (column + 0.3) * advance, at.center().y()};
    }
    int lineOfCursor() const { return view->textCursor().blockNumber(); }
    std::unique_ptr<CodeTextView> view;
};

}  // namespace

TEST_F(View, EveryLineIsOneAndAHalfFontLinesHigh)
{
    for (const bool folding : {false, true}) {
        SCOPED_TRACE(folding);
        open(QStringLiteral("first\n\n\tthird with a tab\nfourth ümlaut 中文"), folding);
        const qreal expected = 1.5 * QFontMetricsF(view->font()).lineSpacing();
        EXPECT_DOUBLE_EQ(view->lineHeight(), expected);
        for (int line = 0; line < 4; ++line) {
            EXPECT_DOUBLE_EQ(view->lineRect(line).height(), expected) << line;
            EXPECT_NEAR(view->lineRect(line).top(), line * expected, 1e-9) << line;
        }
        // The scroll range is that of the taller lines.
        open(numberedLines(100), folding);
        EXPECT_EQ(view->verticalScrollBar()->maximum(),
                  static_cast<int>(std::ceil(100 * expected)) - view->viewport()->height());
    }
}

TEST_F(View, GutterNumbersSitOnTheLinesTheyCount)
{
    // Line i reads i, so a number and its line draw the same glyphs: their ink must share the same rows.
    open(numberedLines(60));
    for (const int scroll : {0, 7, 500}) {
        SCOPED_TRACE(scroll);
        view->verticalScrollBar()->setValue(scroll);
        const QImage image = view->grab().toImage();
        const QRgb background = view->background().rgb();
        const QRect gutter = view->gutter()->geometry();
        const QPoint viewport = view->viewport()->geometry().topLeft();
        const int line = static_cast<int>(std::ceil(scroll / view->lineHeight())) + 1;
        const QRectF text = view->lineRect(line).translated(viewport);
        const auto inGutter = inkRows(image, gutter.left(), gutter.right(), static_cast<int>(text.top()),
                                      static_cast<int>(text.bottom()), background);
        const auto inText = inkRows(image, viewport.x(), viewport.x() + 60, static_cast<int>(text.top()),
                                    static_cast<int>(text.bottom()), background);
        ASSERT_GE(inGutter.first, 0);
        // Within a pixel: the numbers are drawn fainter, so an edge row of a glyph may blend into the background.
        EXPECT_NEAR(inGutter.first, inText.first, 1);
        EXPECT_NEAR(inGutter.second, inText.second, 1);
    }
}

TEST_F(View, AClickOnALinePutsTheCursorOnIt)
{
    open(QStringLiteral("zero\none two\n\nthree\n") + numberedLines(40));
    struct Case {
        int scroll;
        int line;
        int column;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 1, 5}, Case{0, 2, 0}, Case{0, 3, 3}, Case{33, 8, 0}, Case{33, 9, 1},
                         Case{10000, 43, 1}}) {
        view->verticalScrollBar()->setValue(c.scroll);
        const QPointF at = lineCentre(c.line, c.column);
        mouse(view->viewport(), QEvent::MouseButtonPress, at);
        mouse(view->viewport(), QEvent::MouseButtonRelease, at);
        EXPECT_EQ(lineOfCursor(), c.line) << c.scroll << " " << c.line;
        EXPECT_EQ(view->textCursor().positionInBlock(), c.column) << c.line;
    }
    // Right of a line's end, below the last line: the nearest place.
    mouse(view->viewport(), QEvent::MouseButtonPress, QPointF(390, 4000));
    EXPECT_EQ(view->textCursor().position(), view->document()->characterCount() - 1);
}

TEST_F(View, SelectionAcrossLinesByMouseAndKeyboardIsCopied)
{
    open(QStringLiteral("alpha\nbeta gamma\ndelta"));
    mouse(view->viewport(), QEvent::MouseButtonPress, lineCentre(0, 2));
    mouse(view->viewport(), QEvent::MouseMove, lineCentre(1, 4));
    mouse(view->viewport(), QEvent::MouseMove, lineCentre(2, 3));
    mouse(view->viewport(), QEvent::MouseButtonRelease, lineCentre(2, 3));
    EXPECT_EQ(view->selectedText(), QStringLiteral("pha\nbeta gamma\ndel"));
    key(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pha\nbeta gamma\ndel"));

    // Shift with the arrows and Home/End; a double click takes a word.
    key(view.get(), Qt::Key_Home);
    key(view.get(), Qt::Key_Up);
    key(view.get(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedText(), QStringLiteral("beta gamma"));
    key(view.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedText(), QStringLiteral("beta gamma\n"));
    key(view.get(), Qt::Key_Left);
    key(view.get(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->selectedText(), QStringLiteral("gamma"));
    mouse(view->viewport(), QEvent::MouseButtonDblClick, lineCentre(1, 6));
    EXPECT_EQ(view->selectedText(), QStringLiteral("gamma"));
    key(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selectedText(), QStringLiteral("alpha\nbeta gamma\ndelta"));
}

TEST_F(View, FoldedLinesLeaveTheirRowsToTheLinesBelow)
{
    open(QStringLiteral("def f():\n    a\n    if b:\n        c\n    d\nx = 1"), true);
    const qreal height = view->lineHeight();
    // A click on the handle of line 3 folds its one inner line; then line 1 folds everything down to "d".
    mouse(view->gutter(), QEvent::MouseButtonPress, QPointF(70, view->lineRect(2).center().y()));
    EXPECT_TRUE(view->isFolded(2));
    EXPECT_TRUE(view->lineRect(3).isEmpty());
    EXPECT_NEAR(view->lineRect(4).top(), 3 * height, 1e-9);
    view->toggleFold(0);
    for (int line = 1; line <= 4; ++line) {
        EXPECT_TRUE(view->lineRect(line).isEmpty()) << line;
    }
    EXPECT_NEAR(view->lineRect(5).top(), height, 1e-9);
    // The cursor steps over the folded lines, and a click below the fold line lands on the next shown one.
    mouse(view->viewport(), QEvent::MouseButtonPress, lineCentre(0, 3));
    key(view.get(), Qt::Key_Down);
    EXPECT_EQ(lineOfCursor(), 5);
    key(view.get(), Qt::Key_Up);
    EXPECT_EQ(lineOfCursor(), 0);
    key(view.get(), Qt::Key_End);
    key(view.get(), Qt::Key_Right);
    EXPECT_EQ(lineOfCursor(), 5);
    mouse(view->viewport(), QEvent::MouseButtonPress, QPointF(10, 1.5 * height));
    EXPECT_EQ(lineOfCursor(), 5);
    // Opening the outer fold shows its lines again, the inner one stays closed.
    view->toggleFold(0);
    EXPECT_NEAR(view->lineRect(2).top(), 2 * height, 1e-9);
    EXPECT_TRUE(view->lineRect(3).isEmpty());
    EXPECT_NEAR(view->lineRect(4).top(), 3 * height, 1e-9);
}

TEST_F(View, VeryLongLinesAreHitAndCopiedAcrossTheirPieces)
{
    // Lines far longer than a piece, one with characters of other widths and a pair of surrogates near a piece's
    // border.
    QString wide = QString(CodeTextView::kPieceChars - 1, QLatin1Char('a')) + QStringLiteral("😀") +
                   QStringLiteral("中文").repeated(CodeTextView::kPieceChars);
    const QString plain = QString(5 * CodeTextView::kPieceChars, QLatin1Char('x'));
    open(plain + QLatin1Char('\n') + wide);
    const QFontMetricsF metrics(view->font());
    EXPECT_NEAR(view->lineRect(0).width(), metrics.horizontalAdvance(plain), 1.0);
    EXPECT_NEAR(view->lineRect(1).width(), metrics.horizontalAdvance(wide), 2.0);
    // End scrolls to the end of the line, where a click still finds the last column.
    view->setFocus();
    key(view.get(), Qt::Key_End);
    EXPECT_EQ(view->textCursor().positionInBlock(), plain.size());
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
    const QRectF line = view->lineRect(0);
    mouse(view->viewport(), QEvent::MouseButtonPress,
          QPointF(line.right() - 1.3 * metrics.horizontalAdvance(QLatin1Char('x')), line.center().y()));
    EXPECT_EQ(view->textCursor().positionInBlock(), plain.size() - 1);
    // The selection across the surrogate pair at the border copies it whole.
    view->select(plain.size() + 1 + CodeTextView::kPieceChars - 2, plain.size() + 1 + CodeTextView::kPieceChars + 2);
    EXPECT_EQ(view->selectedText(), QStringLiteral("a😀中"));
    key(view.get(), Qt::Key_Left);
    key(view.get(), Qt::Key_Left);
    EXPECT_EQ(view->textCursor().positionInBlock(), CodeTextView::kPieceChars - 1);
}

TEST_F(View, SlicedTextKeepsItsLinesWhole)
{
    // Lines of five characters put a slice border between a "\r" and its "\n".
    const QString text = QStringLiteral("abc\r\n").repeated(60000);
    ASSERT_GE(text.size(), CodeTextView::kSliceChars);
    open(text);
    EXPECT_EQ(view->blockCount(), 60001);
    EXPECT_EQ(view->document()->findBlockByNumber(52428).text(), QStringLiteral("abc"));
    // The line count grew while the slices went in: the scroll range is that of every line.
    EXPECT_EQ(view->verticalScrollBar()->maximum(),
              static_cast<int>(std::ceil(60001 * view->lineHeight())) - view->viewport()->height());
}

TEST_F(View, ATripleClickSelectsTheWholeLine)
{
    open(QStringLiteral("alpha\nbeta gamma\ndef f():\n    body\nlast"), true);
    view->toggleFold(2);
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int far = QGuiApplication::styleHints()->startDragDistance() + 1;
    struct Case {
        int line;
        int column;
        quint64 thirdAfter;  // ms after the double click
        int moved;           // px the third press lands beside the double click
        QString selected;
    };
    const Case cases[] = {
        {1, 6, 50, 0, QStringLiteral("beta gamma\n")},
        {0, 0, 50, 1, QStringLiteral("alpha\n")},
        {4, 2, 50, 0, QStringLiteral("last")},
        // The folded line with the lines it hides.
        {2, 1, 50, 0, QStringLiteral("def f():\n    body\n")},
        // Too late or too far: a plain click.
        {1, 6, static_cast<quint64>(interval) + 20, 0, QString()},
        {1, 6, 50, far, QString()},
    };
    quint64 clock = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.isEmpty() ? QStringLiteral("plain %1 %2").arg(c.thirdAfter).arg(c.moved).toStdString()
                                          : c.selected.toStdString());
        const QPointF at = lineCentre(c.line, c.column);
        doubleClick(view->viewport(), at, clock);
        const QPointF third = at + QPointF(c.moved, 0);
        mouse(view->viewport(), QEvent::MouseButtonPress, third, Qt::NoModifier, clock + 80 + c.thirdAfter);
        mouse(view->viewport(), QEvent::MouseButtonRelease, third, Qt::NoModifier, clock + 100 + c.thirdAfter);
        EXPECT_EQ(view->selectedText(), c.selected);
        clock += 10000;
    }
    // A fourth click starts afresh.
    const QPointF at = lineCentre(1, 6);
    doubleClick(view->viewport(), at, clock);
    mouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::NoModifier, clock + 150);
    mouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::NoModifier, clock + 170);
    mouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::NoModifier, clock + 250);
    EXPECT_EQ(view->selectedText(), QString());
}

TEST_F(View, ADragAfterADoubleOrTripleClickSelectsWholeWordsOrLines)
{
    open(QStringLiteral("alpha beta gamma\ndelta epsilon\nzeta"));
    struct Case {
        int clicks;
        int line;
        int column;
        int toLine;
        int toColumn;
        QString selected;
    };
    const Case cases[] = {
        {2, 0, 7, 0, 12, QStringLiteral("beta gamma")},
        {2, 0, 7, 0, 1, QStringLiteral("alpha beta")},
        {2, 0, 7, 1, 2, QStringLiteral("beta gamma\ndelta")},
        // Back onto the word the drag started on: that word alone.
        {2, 0, 12, 0, 14, QStringLiteral("gamma")},
        {3, 1, 3, 2, 1, QStringLiteral("delta epsilon\nzeta")},
        {3, 1, 3, 0, 8, QStringLiteral("alpha beta gamma\ndelta epsilon\n")},
    };
    quint64 clock = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.toStdString());
        const QPointF at = lineCentre(c.line, c.column);
        mouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::NoModifier, clock);
        mouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::NoModifier, clock + 20);
        mouse(view->viewport(), QEvent::MouseButtonDblClick, at, Qt::NoModifier, clock + 80);
        if (c.clicks == 3) {
            mouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::NoModifier, clock + 100);
            mouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::NoModifier, clock + 150);
        }
        const QPointF to = lineCentre(c.toLine, c.toColumn);
        mouse(view->viewport(), QEvent::MouseMove, to);
        mouse(view->viewport(), QEvent::MouseButtonRelease, to);
        EXPECT_EQ(view->selectedText(), c.selected);
        clock += 10000;
    }
}

TEST_F(View, ADragHeldOutsideTheTextKeepsScrollingAndSelecting)
{
    const QString wide = QString(200, QLatin1Char('w'));
    open(numberedLines(120) + QLatin1Char('\n') + wide);
    auto scroller = [&] { return view->findChild<QTimer*>(QStringLiteral("autoScroller")); };
    const QRect inside = view->viewport()->rect();
    struct Case {
        const char* name;
        int startLine;
        QPoint outside;
        bool vertical;
        int direction;
    };
    const Case cases[] = {
        {"below", 1, QPoint(30, inside.bottom() + 250), true, 1},
        {"above", 115, QPoint(30, -250), true, -1},
        {"right", 120, QPoint(inside.right() + 100, 0), false, 1},
        // The gutter is left of the text.
        {"left", 120, QPoint(-100, 0), false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QScrollBar* bar = c.vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
        if (c.direction < 0) {
            bar->setValue(bar->maximum());
        } else {
            view->verticalScrollBar()->setValue(c.vertical ? 0 : view->verticalScrollBar()->maximum());
            view->horizontalScrollBar()->setValue(0);
        }
        const QRectF line = view->lineRect(c.startLine);
        ASSERT_GT(line.height(), 0);
        const QPointF start(c.vertical ? 30 : inside.center().x(), line.center().y());
        mouse(view->viewport(), QEvent::MouseButtonPress, start);
        const int anchor = view->anchor();
        const QPointF out = c.vertical ? QPointF(c.outside) : QPointF(c.outside.x(), start.y());
        mouse(view->viewport(), QEvent::MouseMove, out);
        const int scrolledBy = bar->value();
        const int reachedBy = view->position();
        // No more events: the timer keeps going until the end of the text in that direction.
        const int end = c.direction > 0 ? bar->maximum() : 0;
        EXPECT_TRUE(waitUntil([&] { return bar->value() == end; })) << bar->value() << " " << scrolledBy;
        EXPECT_NE(bar->value(), scrolledBy);
        EXPECT_EQ(view->anchor(), anchor);
        if (c.direction > 0) {
            EXPECT_GT(view->position(), reachedBy);
        } else {
            EXPECT_LT(view->position(), reachedBy);
        }
        const QTextBlock reached = view->document()->findBlock(view->position());
        if (c.vertical) {
            EXPECT_EQ(reached.blockNumber(), c.direction > 0 ? view->blockCount() - 1 : 0);
        } else {
            EXPECT_EQ(view->position() - reached.position(), c.direction > 0 ? wide.size() : 0);
        }
        // Back inside, the text stands still; a release ends the drag.
        ASSERT_NE(scroller(), nullptr);
        EXPECT_TRUE(scroller()->isActive());
        mouse(view->viewport(), QEvent::MouseMove, inside.center());
        EXPECT_FALSE(scroller()->isActive());
        mouse(view->viewport(), QEvent::MouseMove, out);
        EXPECT_TRUE(scroller()->isActive());
        mouse(view->viewport(), QEvent::MouseButtonRelease, out);
        EXPECT_FALSE(scroller()->isActive());
    }
    // A view hidden in mid-drag (its tab left by the keyboard) gets no release: it stops on its own.
    view->verticalScrollBar()->setValue(0);
    mouse(view->viewport(), QEvent::MouseButtonPress, inside.center());
    mouse(view->viewport(), QEvent::MouseMove, QPointF(30, inside.bottom() + 250));
    ASSERT_TRUE(scroller()->isActive());
    view->hide();
    EXPECT_TRUE(waitUntil([&] { return !scroller()->isActive(); }));
}

TEST_F(View, ScreenReadersReadTheTextCaretAndSelection)
{
    open(QStringLiteral("alpha\nbeta gamma\n\ndelta"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().selectableText);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 23);
    EXPECT_EQ(text->text(0, 23), QStringLiteral("alpha\nbeta gamma\n\ndelta"));
    EXPECT_EQ(text->text(6, 10), QStringLiteral("beta"));
    EXPECT_EQ(text->text(20, 99), QStringLiteral("lta"));

    // The view's selection and caret, read and set.
    EXPECT_EQ(text->selectionCount(), 0);
    view->select(8, 3);
    EXPECT_EQ(text->cursorPosition(), 3);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(3, 8));
    text->setSelection(0, 11, 16);
    EXPECT_EQ(view->selectedText(), QStringLiteral("gamma"));
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    text->setCursorPosition(18);
    EXPECT_EQ(view->textCursor().blockNumber(), 3);

    // Each character's box on screen leads back to it, the empty line's too.
    for (const int offset : {0, 4, 6, 12, 17, 18, 22}) {
        const QRect box = text->characterRect(offset);
        ASSERT_FALSE(box.isEmpty()) << offset;
        EXPECT_EQ(text->offsetAtPoint(box.center() - QPoint(box.width() / 4, 0)), offset) << offset;
    }
}
