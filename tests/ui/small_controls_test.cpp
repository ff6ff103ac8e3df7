/*
 * Sends mouse and key events to a set of small widgets and reads back their state, geometry and
 * painted pixels. Most are placed in a host window; the switch gets a plain window of its own, and
 * the icon label is never shown. Where a widget is expected to disappear, the test watches it
 * through a QPointer or a count of children and waits, since deletion may come later than the call
 * that caused it. Delays and animations run in real time, so those tests wait for a state and do
 * not assume when it is reached.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "core/theme.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/widgets/delayed_widget.h"
#include "ui/widgets/editable_text_widget.h"
#include "ui/widgets/icon_label.h"
#include "ui/widgets/info_button_with_overlay.h"
#include "ui/widgets/keyword_stack.h"
#include "ui/widgets/toggle_switch.h"
#include "ui_test_window.h"

using namespace sondrix::ui;
using sondrix::testing::HostWindow;
using sondrix::testing::waitUntil;
using sondrix::testing::waitUntilDeleted;

namespace {

// Searches the whole tree below the window by object name. An overlay that was closed but is not
// yet deleted is hidden and therefore not counted. isHidden() reports an explicit hide, so the
// count does not depend on the window being on screen.
int liveOverlays(QWidget* window)
{
    int n = 0;
    const auto all = window->findChildren<QWidget*>(QStringLiteral("infoOverlay"));
    for (QWidget* w : all) {
        n += w->isHidden() ? 0 : 1;
    }
    return n;
}

}  // namespace

TEST(InfoButtonWithOverlay, ShowsOneExplanationAndOnlyAnOutsideClickClosesIt)
{
    HostWindow host;
    auto* button = host.put(new InfoButtonWithOverlay(QStringLiteral("Where the sync agent keeps its data.")));
    ASSERT_TRUE(host.show());

    QTest::mouseClick(button, Qt::LeftButton);
    // Asking again while the explanation is up must not stack a second layer; the count of 1 below
    // checks that.
    button->showOverlay();  // pressed twice
    EXPECT_TRUE(button->isShown());
    EXPECT_EQ(liveOverlays(host.window()), 1);
    QWidget* overlay = button->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), host.window());
    // The overlay is a child of the window, so its geometry is in window coordinates and equals
    // the window's rectangle when it covers everything.
    EXPECT_EQ(overlay->geometry(), host.window()->rect());

    // Clicks on the explanation (to select it) keep it.
    auto* text = overlay->findChild<QLabel*>(QStringLiteral("infoText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Where the sync agent keeps its data."));
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(text, Qt::LeftButton);
    // Lands near the corner of the panel, in its padding rather than on the text, and must keep
    // the explanation too.
    QTest::mouseClick(button->overlayPanel(), Qt::LeftButton, {}, QPoint(8, 8));
    // Lets queued events run first, so a close that was merely postponed would be noticed.
    QApplication::processEvents();
    EXPECT_TRUE(button->isShown());

    // A click on the transparent layer, away from the panel, closes it.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(button->isShown());
    // The button lets go of its overlay at once, while the widget itself may last a little longer,
    // which is why the next line waits.
    EXPECT_EQ(button->overlay(), nullptr);
    EXPECT_TRUE(waitUntilDeleted([&] { return liveOverlays(host.window()) == 0; }));

    // And it can be shown again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->isShown());
}

TEST(InfoButtonWithOverlay, PanelIsCentredAndBoundedAndGoesWithTheButton)
{
    HostWindow host;
    host.window()->resize(900, 700);
    QString longText;
    for (int i = 0; i < 200; ++i) {
        // 200 lines, each meant to be too wide, push the panel to its limit in both directions.
        longText += QStringLiteral("Line %1 of a long explanation that is wider than the panel may ever be.\n").arg(i);
    }
    QPointer<InfoButtonWithOverlay> button = host.put(new InfoButtonWithOverlay(longText));
    ASSERT_TRUE(host.show());
    button->showOverlay();
    QWidget* panel = button->overlayPanel();
    ASSERT_NE(panel, nullptr);
    const QRect body = panel->contentsRect().translated(panel->pos());
    EXPECT_EQ(body.width(), InfoButtonWithOverlay::kPanelMaxWidth);
    EXPECT_EQ(body.height(), InfoButtonWithOverlay::kPanelMaxHeight);
    // The tolerance covers integer rounding: QRect(0, 0, 900, 700) has its centre at x 449, while
    // 900 / 2 is 450.
    EXPECT_NEAR(body.center().x(), host.window()->width() / 2, 1);
    EXPECT_NEAR(body.center().y(), host.window()->height() / 2, 1);

    button->removeOverlay();

    // A short explanation gets a panel that fits it.
    auto* shortButton = new InfoButtonWithOverlay(QStringLiteral("Short."));
    // Adding the button to the layout makes it a child of the window, which gives it a window to
    // lay its overlay over.
    host.window()->layout()->addWidget(shortButton);
    shortButton->showOverlay();
    QWidget* small = shortButton->overlayPanel();
    ASSERT_NE(small, nullptr);
    const auto* text = small->findChild<QLabel*>(QStringLiteral("infoText"));
    EXPECT_LT(small->contentsRect().width(), InfoButtonWithOverlay::kPanelMaxWidth);
    // The panel needs 32 beyond the text in each direction. With a font height of 16 its height
    // has to be at least 48 and below 80, so one line must not get a panel sized for three.
    EXPECT_GE(small->contentsRect().width(), text->fontMetrics().horizontalAdvance(text->text()) + 32);
    EXPECT_GE(small->contentsRect().height(), text->fontMetrics().height() + 32);
    EXPECT_LT(small->contentsRect().height(), text->fontMetrics().height() * 3 + 32);

    button->showOverlay();
    QPointer<QWidget> overlay = button->overlay();
    // The overlay's parent is the window, not the button, so Qt's parent ownership alone would
    // leave it behind. The button has to take it along when it is destroyed.
    delete button.data();
    EXPECT_TRUE(waitUntilDeleted([&] { return overlay.isNull(); }));
}

TEST(KeywordStack, ShowsOnlyTheCurrentChildAndKeepsTheOthersState)
{
    HostWindow host;
    auto* stack = host.put(new KeywordStack<QString>);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    stack->insert(QStringLiteral("file-a_1"), first);
    stack->insert(QStringLiteral("gallery_view"), second);
    ASSERT_TRUE(host.show());

    struct Step {
        std::optional<QString> key;
        QWidget* shown;
    };
    // Covers no key, a switch between both children, a key that was never inserted, and the way
    // back. An unknown key shows nothing; it does not keep the previous child.
    const Step steps[] = {
        {std::nullopt, nullptr},
        {QStringLiteral("file-a_1"), first},
        {QStringLiteral("gallery_view"), second},
        {QStringLiteral("unknown"), nullptr},
        {QStringLiteral("file-a_1"), first},
    };
    // Typed while no child is current, so the text has to survive being hidden as well as the
    // switches.
    first->setText(QStringLiteral("typed before switching"));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key.value_or(QStringLiteral("<none>")).toStdString());
        stack->setCurrentKey(s.key);
        EXPECT_EQ(stack->currentChild(), s.shown);
        // Both children are checked at each step, so one left visible beneath the other is
        // noticed.
        EXPECT_EQ(first->isVisible(), s.shown == first);
        EXPECT_EQ(second->isVisible(), s.shown == second);
        if (s.shown) {
            // A child's geometry is relative to its parent, so equality with rect() means that it
            // fills the stack.
            EXPECT_EQ(s.shown->geometry(), stack->rect());
        }
    }
    // Both children stayed alive in the stack, with their state.
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(first->parentWidget(), stack);
    EXPECT_EQ(second->parentWidget(), stack);
    EXPECT_EQ(first->text(), QStringLiteral("typed before switching"));
}

TEST(KeywordStack, ReplacingOrRemovingTheCurrentChild)
{
    HostWindow host;
    auto* stack = host.put(new KeywordStack<int>);
    // QPointers, because the stack is expected to delete these children and a plain pointer could
    // not show that.
    QPointer<QWidget> a = new QLabel(QStringLiteral("a"));
    QPointer<QWidget> b = new QLabel(QStringLiteral("b"));
    QPointer<QWidget> c = new QLabel(QStringLiteral("c"));
    stack->insert(1, a);
    stack->insert(2, b);
    stack->setCurrentKey(2);
    ASSERT_TRUE(host.show());

    // Replacing the current key's child shows the new one in place of the old.
    stack->insert(2, c);
    EXPECT_EQ(stack->currentChild(), c.data());
    EXPECT_TRUE(c->isVisible());
    // The replaced key keeps its place and is not listed twice.
    EXPECT_EQ(stack->keys(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(waitUntilDeleted([&] { return b.isNull(); }));

    // Removing a child that is not current leaves the shown one alone.
    stack->remove(1);
    EXPECT_EQ(stack->currentChild(), c.data());
    EXPECT_EQ(stack->keys(), std::vector<int>{2});
    // Removing the current child leaves none current, and the stack then asks for no space.
    stack->remove(2);
    EXPECT_EQ(stack->currentChild(), nullptr);
    EXPECT_EQ(stack->sizeHint(), QSize(0, 0));
    EXPECT_TRUE(waitUntilDeleted([&] { return a.isNull() && c.isNull(); }));
}

// Shares the host, the editor and the reported texts among the tests below. Each test calls make()
// before anything else, since edit is null until then.
class EditableTextTest : public ::testing::Test {
protected:
    void make(const QString& text)
    {
        edit = host.put(new EditableTextWidget(
            text, [this](const QString& t) { reports.append(t); }, QFont()));
        ASSERT_TRUE(host.show());
    }
    // Aims close to the top left corner, so the click lands on the label even when the text is
    // short.
    void doubleClickText() { QTest::mouseDClick(edit->display(), Qt::LeftButton, {}, QPoint(3, 3)); }

    HostWindow host;
    EditableTextWidget* edit = nullptr;
    QStringList reports;
};

TEST_F(EditableTextTest, ShowsTheFirstLineUntilDoubleClickedThenEditsEveryLine)
{
    make(QStringLiteral("Run 42\nsecond line"));
    // Only the display is cut at the line break; the editor opened further down still gets both
    // lines.
    EXPECT_EQ(edit->display()->text(), QStringLiteral("Run 42"));
    // Plain text keeps characters that look like markup from being interpreted.
    EXPECT_EQ(edit->display()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(edit->isEditing());

    doubleClickText();
    ASSERT_TRUE(edit->isEditing());
    EXPECT_TRUE(edit->controller()->isVisible());
    EXPECT_FALSE(edit->display()->isVisible());
    EXPECT_EQ(edit->controller()->text(), QStringLiteral("Run 42\nsecond line"));
    EXPECT_GE(edit->controller()->width(), 100);
    // Focus also depends on the window being active, so it may arrive after the double click has
    // been handled.
    EXPECT_TRUE(waitUntil([&] { return edit->controller()->hasFocus(); }));
}

TEST_F(EditableTextTest, ReturnReportsTheEditorTextOnceEvenWhenUnchanged)
{
    make(QStringLiteral("Run 42"));
    doubleClickText();
    QTest::keyClick(edit->controller(), Qt::Key_Return);
    // Return reports even though nothing was changed, and the exact list shows that ending the
    // edit adds no second report.
    EXPECT_EQ(reports, QStringList{QStringLiteral("Run 42")});
    EXPECT_FALSE(edit->isEditing());

    doubleClickText();
    // The typed text ends up behind the old one, so the editor must open with the cursor at the
    // end and nothing selected.
    QTest::keyClicks(edit->controller(), QStringLiteral(" (rerun)"));
    // Key_Enter is the keypad key and has to finish the edit just as Return does.
    QTest::keyClick(edit->controller(), Qt::Key_Enter);
    EXPECT_EQ(reports, (QStringList{QStringLiteral("Run 42"), QStringLiteral("Run 42 (rerun)")}));
}

TEST_F(EditableTextTest, EscapeDiscardsTheEditAndReportsNothing)
{
    make(QStringLiteral("Run 42"));
    doubleClickText();
    QTest::keyClicks(edit->controller(), QStringLiteral("xyz"));
    QTest::keyClick(edit->controller(), Qt::Key_Escape);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_TRUE(reports.isEmpty());
    // The editor held "Run 42xyz" before Escape; it is refilled as well as closed, so the next
    // edit does not start from the discarded text.
    EXPECT_EQ(edit->controller()->text(), QStringLiteral("Run 42"));
    EXPECT_EQ(edit->display()->text(), QStringLiteral("Run 42"));
}

TEST_F(EditableTextTest, ANewTextFromTheCallerShowsAtOnce)
{
    make(QStringLiteral("old"));
    edit->setText(QStringLiteral("renamed\nby server"));
    // Checked without processing events, so setText() has to update the display before it returns.
    EXPECT_EQ(edit->display()->text(), QStringLiteral("renamed"));
    // Escape refills the editor from the current text.
    doubleClickText();
    QTest::keyClick(edit->controller(), Qt::Key_Escape);
    EXPECT_EQ(edit->controller()->text(), QStringLiteral("renamed\nby server"));
}

TEST(DelayedWidget, ShowsNothingUntilTheDelayThenItsChild)
{
    HostWindow host;
    auto* label = new QLabel(QStringLiteral("Please select a scope."));
    QElapsedTimer clock;
    // Started before the widget exists, so the measured time cannot be shorter than the wait
    // itself.
    clock.start();
    auto* delayed = host.put(new DelayedWidget(label, 500));
    ASSERT_TRUE(host.show());
    // On a slow machine showing the window may use up most of the delay, and the child could then
    // rightly be visible. The checks for "nothing yet" run only while at least 100 of the 500 ms
    // are left.
    if (clock.elapsed() < 400) {
        EXPECT_FALSE(delayed->isChildShown());
        EXPECT_FALSE(label->isVisible());
        EXPECT_EQ(delayed->sizeHint(), QSize(0, 0));
    }
    ASSERT_TRUE(waitUntil([&] { return delayed->isChildShown(); }));
    // The 10 ms of slack allow for small differences between the timer and this clock.
    EXPECT_GE(clock.elapsed(), 490);
    EXPECT_TRUE(label->isVisible());
    EXPECT_NE(delayed->sizeHint(), QSize(0, 0));

    // A rebuild starts a new wait.
    clock.restart();
    delayed->restart();
    // The child has to be hidden again within the restart() call, before any event runs.
    EXPECT_FALSE(label->isVisible());
    ASSERT_TRUE(waitUntil([&] { return delayed->isChildShown(); }));
    EXPECT_GE(clock.elapsed(), 490);
}

namespace {

// The darkest pixel of the glyph: the ink of the icon, whatever the anti-aliased edge.
QColor glyphInk(const QLabel& label)
{
    const QImage image = label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink;
    // Starts below the lowest alpha, so even a fully transparent pixel is accepted at first. An
    // image without pixels leaves ink as an invalid colour.
    int best = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Selects by opacity, not by brightness: a pixel with alpha 255 beats an edge pixel
            // with 120 whatever their colours. On a tie the first one in reading order stays,
            // because the comparison is strict.
            if (c.alpha() > best) {
                best = c.alpha();
                ink = c;
            }
        }
    }
    return ink;
}

}  // namespace

TEST(IconLabel, TakesTheNewThemesIconColourAfterASwitch)
{
    // The palette belongs to the whole application, so it is put back at the end to keep later
    // tests unaffected.
    const QPalette before = QApplication::palette();
    IconLabel label(QStringLiteral("layers"), 18);
    // The label is built once, before the loop, so each pass needs a recoloured icon. Dark, light,
    // dark covers the switch in both directions.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark);
        const sondrix::core::Theme theme = sondrix::core::buildTheme(dark);
        QApplication::setPalette(theme.palette);
        // Lets events caused by the palette change reach the label before its pixmap is read.
        QCoreApplication::processEvents();
        const QColor ink = glyphInk(label);
        EXPECT_EQ(ink.rgb(), theme.icon.rgb());
    }
    QApplication::setPalette(before);
}

TEST(ToggleSwitch, ADrawnSwitchThatSlidesToTheSideItStandsFor)
{
    QWidget host;
    QPalette palette = host.palette();
    // Distinct colours for the highlighted and the bare track, set on the parent before the switch
    // is created, so a pixel tells which state is painted.
    palette.setColor(QPalette::Highlight, QColor(0, 90, 200));
    palette.setColor(QPalette::Mid, QColor(150, 150, 150));
    host.setPalette(palette);
    auto* toggle = new ToggleSwitch(&host);
    toggle->move(10, 10);
    // No layout is used here, so the switch has to be given its size by hand.
    toggle->resize(toggle->sizeHint());
    host.resize(100, 60);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QSize track = toggle->trackSize();
    EXPECT_GT(track.width(), track.height());  // a track, not a square box

    // Takes a fraction of the track width and reads the pixel there at half height, from a fresh
    // grab on each call. With a track 40 wide, 0.25 reads x = 2 + 10 = 12.
    auto pixelAt = [&](double along) {
        const QImage shot = toggle->grab().toImage();
        return shot.pixelColor(2 + static_cast<int>(track.width() * along), toggle->height() / 2);
    };
    EXPECT_EQ(toggle->knobPosition(), 0.0);
    EXPECT_EQ(pixelAt(0.25), QColor(Qt::white));     // the knob at the "off" end
    EXPECT_EQ(pixelAt(0.8), QColor(150, 150, 150));  // the bare track

    // Clicks the end away from the knob, so the bare track has to react as well.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 3, toggle->height() / 2));
    EXPECT_TRUE(toggle->isChecked());
    // The state changes with the click but the knob slides, so its end position has to be waited
    // for before pixels are read.
    ASSERT_TRUE(waitUntil([&] { return toggle->knobPosition() == 1.0; }));
    EXPECT_EQ(pixelAt(0.75), QColor(Qt::white));  // the knob slid to the "on" end
    EXPECT_EQ(pixelAt(0.2), QColor(0, 90, 200));  // over a highlighted track

    // The keyboard and code switch it too; off screen it stands at once.
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle->isChecked());
    ToggleSwitch hidden;
    hidden.setChecked(true);
    EXPECT_EQ(hidden.knobPosition(), 1.0);
    // A state set with signals blocked (a form filling itself in) shows too.
    {
        // While signals are blocked, toggled() is not emitted, so the knob cannot depend on that
        // signal to move. The braces end the blocking before the pixel is read.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(true);
    }
    // Read without waiting, so the knob has to stand at the "on" end straight after the blocked
    // change.
    EXPECT_EQ(pixelAt(0.75), QColor(Qt::white));
}
