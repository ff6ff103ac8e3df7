/*
 * Drives the searchable single and multi dropdowns in a host window with synthetic clicks and
 * keys, then checks the rows, the selection, the placement and the callbacks. The helpers read the
 * open list through its view and model, find rows by value and act on them as a user would. A test
 * that needs rows puts the control in the host, shows it and waits for the list to open, because
 * the helpers find nothing while there is no list view. Two tests about clicks outside or inside
 * the control step fake timers by hand; the others run in real time.
 */
#include <optional>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "support/fake_timers.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/widgets/dropdown_list.h"
#include "ui/widgets/searchable_multi_dropdown.h"
#include "ui/widgets/searchable_single_dropdown.h"
#include "ui_test_window.h"

using namespace sondrix::ui;
using sondrix::testing::HostWindow;
using sondrix::testing::waitUntil;
using sondrix::testing::waitUntilDeleted;

namespace {

// The values of the open list's rows, in order; empty when closed or nothing is visible.
QStringList rowsOf(const SearchableDropdownBase& d)
{
    // A closed list and an open one without rows give the same empty result, so an empty answer
    // alone does not tell which of the two it is.
    QStringList out;
    if (const DropdownListView* view = d.listView()) {
        for (const DropdownItem& item : view->listModel()->items()) {
            out.append(item.value);
        }
    }
    return out;
}

// Compares values exactly, case included, and returns the first match. It relies on item i of the
// model being row i. With no list view or no match the index is invalid, and data() on it yields
// an empty variant, so ticked() and struck() answer false for a missing row instead of failing.
QModelIndex rowFor(const SearchableDropdownBase& d, const QString& value)
{
    if (const DropdownListView* view = d.listView()) {
        const auto& items = view->listModel()->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].value == value) {
                return view->listModel()->index(int(i), 0);
            }
        }
    }
    return {};
}

// Clicks the row of the value where the user would: inside its rectangle on screen.
void clickRow(const SearchableDropdownBase& d, const QString& value)
{
    const QModelIndex index = rowFor(d, value);
    // A failed ASSERT leaves just this helper; the calling test records the failure and carries
    // on.
    ASSERT_TRUE(index.isValid()) << value.toStdString();
    DropdownListView* view = d.listView();
    // Scrolling comes before visualRect(), whose result is in viewport coordinates and shifts with
    // the scroll position. A rectangle taken earlier could lie outside the viewport and the click
    // would miss.
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    ASSERT_TRUE(view->viewport()->rect().contains(r.center()));
    // Aims near the right end of the row, so the row has to react across its width. For a row at x
    // 0 that is 200 wide, right() is 199 and the click lands at x 197. This is the last statement
    // on purpose of use: a callback may have deleted the control and its view by the time it
    // returns.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
}

// A row without a check state reads as 0, which is not Qt::Checked, so it counts as not ticked; so
// does a partial tick.
bool ticked(const SearchableDropdownBase& d, const QString& value)
{
    return rowFor(d, value).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// A row that supplies no font yields a default QFont, which has no strike-out, so the answer is
// then false.
bool struck(const SearchableDropdownBase& d, const QString& value)
{
    return rowFor(d, value).data(Qt::FontRole).value<QFont>().strikeOut();
}

// A button that exists but is hidden counts as absent. isVisibleTo() asks about visibility
// relative to the panel, so the answer does not depend on the window being on screen. The tests
// fetch the button again for each use instead of keeping the pointer across changes to the list.
QPushButton* toggleAllButton(const SearchableDropdownBase& d)
{
    if (!d.listPanel()) {
        return nullptr;
    }
    auto* b = d.listPanel()->findChild<QPushButton*>(QStringLiteral("toggleAllButton"));
    return b && b->isVisibleTo(d.listPanel()) ? b : nullptr;
}

void typeInto(QLineEdit* field, const QString& text)
{
    // Empties the field through key events, so an empty search is also entered by editing. The
    // text then arrives one character at a time, and the filter passes through each prefix before
    // the tests look at the final state. With empty text keyClicks() sends nothing and the field
    // stays cleared.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The mixed case and the position of "temp" matter: it starts "Temperature" and "temp_max" but
// sits inside "ATTEMPT", so prefix matching or a case-sensitive search would lose a row.
const QStringList kSensors = {QStringLiteral("Temperature"), QStringLiteral("pressure"), QStringLiteral("temp_max"),
                              QStringLiteral("ATTEMPT"), QStringLiteral("humidity")};

}  // namespace

// Runs one table of searches against both controls, so that their filters cannot drift apart.
TEST(SearchableDropdownFilter, CaseInsensitiveSubstringInOptionOrder)
{
    struct Case {
        const char* search;
        QStringList expected;
    };
    // The expected lists keep the order of kSensors, not the quality of the match: "TEMP" leaves
    // items 1, 3 and 4 in that order. An empty search keeps all five and "zzz" keeps none.
    const Case cases[] = {
        {"TEMP", {QStringLiteral("Temperature"), QStringLiteral("temp_max"), QStringLiteral("ATTEMPT")}},
        {"", kSensors},
        {"Ssur", {QStringLiteral("pressure")}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        // Each case gets fresh hosts and controls, so no search text carries over from the case
        // before.
        HostWindow host;
        auto* single = host.put(new SearchableSingleDropdown(kSensors, {}, 300, QStringLiteral("Search keys.."), {}));
        ASSERT_TRUE(host.show());
        typeInto(single->field(), QString::fromLatin1(c.search));
        EXPECT_EQ(single->searchText(), QString::fromLatin1(c.search));
        // Read straight after typing, without waiting for the list to open: the filtered options
        // have to be current once the key events have been handled.
        EXPECT_EQ(single->filteredOptions(), c.expected);

        HostWindow multiHost;
        auto* multi =
            multiHost.put(new SearchableMultiDropdown(kSensors, {}, 300, QStringLiteral("Search values.."), {}));
        ASSERT_TRUE(multiHost.show());
        typeInto(multi->field(), QString::fromLatin1(c.search));
        EXPECT_EQ(multi->filteredOptions(), c.expected);
    }
}

TEST(SearchableMultiDropdown, SelectedValuesNoLongerOfferedFollowTheOptions)
{
    HostWindow host;
    // The selection is passed as c, b while the options are a, b. The expected a, b, c therefore
    // shows three things: the options lead, "b" is not listed twice, and only the leftover "c" is
    // appended.
    auto* multi = host.put(new SearchableMultiDropdown({QStringLiteral("a"), QStringLiteral("b")}, {}, 300,
                                                       QStringLiteral("Search values.."), {},
                                                       QStringList{QStringLiteral("c"), QStringLiteral("b")}));
    ASSERT_TRUE(host.show());
    // The multi control opens by itself right after it is first shown.
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));

    EXPECT_EQ(multi->filteredOptions(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(rowsOf(*multi), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    struct Expect {
        const char* value;
        bool ticked;
        bool struck;
    };
    // One row for each situation: "a" is offered but not selected, "b" is both, and "c" is
    // selected but no longer offered, which is what the strike-out marks.
    for (const Expect& e : {Expect{"a", false, false}, Expect{"b", true, false}, Expect{"c", true, true}}) {
        SCOPED_TRACE(e.value);
        EXPECT_EQ(ticked(*multi, QString::fromLatin1(e.value)), e.ticked);
        EXPECT_EQ(struck(*multi, QString::fromLatin1(e.value)), e.struck);
        EXPECT_GE(multi->listView()->visualRect(rowFor(*multi, QString::fromLatin1(e.value))).height(), 25);
    }
}

TEST(SearchableMultiDropdown, NewOptionsFromTheCallerRebuildTheOpenList)
{
    HostWindow host;
    auto* multi = host.put(new SearchableMultiDropdown({QStringLiteral("a"), QStringLiteral("b")}, {}, 300, QString(),
                                                       {}, QStringList{QStringLiteral("b")}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));
    // "b" drops out of the options while it is selected, so it moves from the second row to the
    // end, struck out but still ticked. No events are processed before the checks, so the open
    // list has to be rebuilt within this call.
    multi->setOptions({QStringLiteral("a"), QStringLiteral("d")});
    EXPECT_EQ(rowsOf(*multi), (QStringList{QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b")}));
    EXPECT_TRUE(struck(*multi, QStringLiteral("b")));
    EXPECT_TRUE(ticked(*multi, QStringLiteral("b")));
    EXPECT_EQ(multi->selectedItems(), QStringList{QStringLiteral("b")});
}

TEST(SearchableMultiDropdown, ClickingRowsTogglesAndReportsWhileTheListStaysOpen)
{
    HostWindow host;
    QList<QStringList> reports;
    auto* multi = host.put(new SearchableMultiDropdown({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
                                                       [&](const QStringList& s) { reports.append(s); }, 300,
                                                       QStringLiteral("Search values.."), {}));
    ASSERT_TRUE(host.show());
    // Waits for the focus as well, because the later check that clicks leave it in the field means
    // nothing unless it was there first.
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen() && multi->field()->hasFocus(); }));

    clickRow(*multi, QStringLiteral("y"));
    clickRow(*multi, QStringLiteral("x"));
    clickRow(*multi, QStringLiteral("y"));

    // Each report carries the whole selection after a click, in the order of clicking rather than
    // of the options: y gives [y], x gives [y, x], and the second click on y leaves [x].
    EXPECT_EQ(reports, (QList<QStringList>{
                           {QStringLiteral("y")}, {QStringLiteral("y"), QStringLiteral("x")}, {QStringLiteral("x")}}));
    EXPECT_TRUE(multi->isListOpen());
    // Clicks in the list leave the focus in the field.
    EXPECT_TRUE(multi->field()->hasFocus());
    EXPECT_TRUE(ticked(*multi, QStringLiteral("x")));
    EXPECT_FALSE(ticked(*multi, QStringLiteral("y")));
}

TEST(SearchableMultiDropdown, SelectAllMatchesTouchesOnlyTheVisibleValues)
{
    HostWindow host;
    QList<QStringList> reports;
    const QStringList options = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                                 QStringLiteral("delta"), QStringLiteral("echo")};
    auto* multi = host.put(new SearchableMultiDropdown(
        options, [&](const QStringList& s) { reports.append(s); }, 300, QStringLiteral("Search values.."), {},
        QStringList{QStringLiteral("echo"), QStringLiteral("beta")}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));

    // "a" occurs in alpha, beta, gamma and delta but not in echo. So one selected value, beta, is
    // visible and the other, echo, is hidden by the filter.
    typeInto(multi->field(), QStringLiteral("a"));
    ASSERT_NE(toggleAllButton(*multi), nullptr);
    EXPECT_EQ(toggleAllButton(*multi)->text(), QStringLiteral("Select All Matches"));
    QTest::mouseClick(toggleAllButton(*multi), Qt::LeftButton);
    // Appended in visible order after what was selected; "echo" stays.
    const QStringList all = {QStringLiteral("echo"), QStringLiteral("beta"), QStringLiteral("alpha"),
                             QStringLiteral("gamma"), QStringLiteral("delta")};
    EXPECT_EQ(multi->selectedItems(), all);
    // The whole batch makes one report, not one per added value. The size is asserted first
    // because back() needs a list that is not empty.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.back(), all);

    // With every visible row now selected, the same button offers the opposite action.
    ASSERT_NE(toggleAllButton(*multi), nullptr);
    EXPECT_EQ(toggleAllButton(*multi)->text(), QStringLiteral("Deselect All Matches"));
    QTest::mouseClick(toggleAllButton(*multi), Qt::LeftButton);
    // Deselecting removes the four visible values, including beta, which was selected before the
    // first click. Only echo, hidden by the filter, remains.
    EXPECT_EQ(multi->selectedItems(), QStringList{QStringLiteral("echo")});
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(toggleAllButton(*multi)->text(), QStringLiteral("Select All Matches"));
    EXPECT_TRUE(multi->isListOpen());
}

TEST(SearchableDropdown, NothingVisibleShowsTheNoteAndNoButton)
{
    HostWindow host;
    auto* multi = host.put(new SearchableMultiDropdown({QStringLiteral("one")}, {}, 300, QString(), {}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));
    typeInto(multi->field(), QStringLiteral("nope"));

    // More than one note may be found under the panel; the test reads the last in child order. The
    // check for an empty result has to come first, since back() is not valid on an empty list.
    const auto notes = multi->listPanel()->findChildren<QLabel*>(QStringLiteral("noValuesNote"));
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.back()->text(), QStringLiteral("No values available"));
    EXPECT_EQ(notes.back()->height(), 50);
    EXPECT_EQ(toggleAllButton(*multi), nullptr);
    EXPECT_TRUE(rowsOf(*multi).isEmpty());
    // Nothing visible counts as all selected.
    EXPECT_TRUE(multi->areAllVisibleSelected());

    // Typing again brings rows back.
    typeInto(multi->field(), QStringLiteral("ON"));
    // "ON" matches "one" whatever the case, so the single row is back.
    EXPECT_EQ(rowsOf(*multi).size(), 1);
}

TEST(SearchableSingleDropdown, ChoosingAValueShowsItClosesTheListAndReportsOnce)
{
    HostWindow host;
    QStringList reports;
    int closes = 0;
    auto* single = host.put(new SearchableSingleDropdown(
        kSensors, [&](const QString& v) { reports.append(v); }, 300, QStringLiteral("Search keys.."),
        [&] { ++closes; }));
    ASSERT_TRUE(host.show());
    // Autofocus on first show opens the list.
    ASSERT_TRUE(waitUntil([&] { return single->isListOpen(); }));

    // Leaves one of the five options, so the click below is made in a filtered list.
    typeInto(single->field(), QStringLiteral("hum"));
    ASSERT_EQ(rowsOf(*single).size(), 1);
    clickRow(*single, QStringLiteral("humidity"));

    EXPECT_EQ(reports, QStringList{QStringLiteral("humidity")});
    // Nothing is waited for after the click: closing the list, giving up the focus and filling the
    // field all have to be done when it returns.
    EXPECT_FALSE(single->isListOpen());
    EXPECT_FALSE(single->field()->hasFocus());
    EXPECT_EQ(single->field()->text(), QStringLiteral("humidity"));
    EXPECT_EQ(single->selectedValue(), std::optional<QString>(QStringLiteral("humidity")));
    // The search text stays what was typed.
    EXPECT_EQ(single->searchText(), QStringLiteral("hum"));
    // Choosing a value closes the list without calling the close callback; the tests below expect
    // that call for a click elsewhere.
    EXPECT_EQ(closes, 0);

    // Clicking the field again reopens the list, with the chosen value marked.
    QTest::mouseClick(single->field(), Qt::LeftButton);
    ASSERT_TRUE(single->isListOpen());
    // The chosen row carries its own text colour. Other rows supply none, which leaves their
    // colour to the view.
    EXPECT_EQ(rowFor(*single, QStringLiteral("humidity")).data(Qt::ForegroundRole).value<QColor>(),
              SearchableSingleDropdown::selectedColor());
    EXPECT_FALSE(rowFor(*single, QStringLiteral("pressure")).data(Qt::ForegroundRole).isValid());
}

TEST(SearchableDropdown, AClickElsewhereClosesAfterTheDelayAndCallsCloseOnce)
{
    struct Case {
        const char* name;
        bool onFocusableField;  // the other field takes the focus; the blank label does not
    };
    for (const Case c : {Case{"other field", true}, Case{"blank area", false}}) {
        SCOPED_TRACE(c.name);
        // Created ahead of the host and the control, so it is in place before either can start a
        // timer.
        sondrix::testing::FakeTimers timers;
        const std::chrono::milliseconds delay(SearchableDropdownBase::kOutsideClickDelayMs);
        HostWindow host;
        int closes = 0;
        auto* single = host.put(new SearchableSingleDropdown(kSensors, {}, 300, QString(), [&] { ++closes; }));
        ASSERT_TRUE(host.show());
        ASSERT_TRUE(waitUntil([&] { return single->isListOpen(); }));

        // The cast gives both branches of the conditional one pointer type, whatever widget
        // classes the two accessors return.
        QWidget* target = c.onFocusableField ? static_cast<QWidget*>(host.otherField()) : host.blank();
        // The second click falls while the close is still pending and must not lead to a second
        // callback. No fake time passes between the two, so both count from the same instant.
        QTest::mouseClick(target, Qt::LeftButton);
        QTest::mouseClick(target, Qt::LeftButton);
        // Tests both sides of the limit: one millisecond short of the delay the list is still
        // open, and at the full delay it is closed.
        timers.advance(delay - std::chrono::milliseconds(1));
        EXPECT_TRUE(single->isListOpen()) << "closed before the delay";
        timers.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(single->isListOpen());
        // Lets two more delays pass, so a second close that was still pending would show up in the
        // count.
        timers.advance(2 * delay);
        EXPECT_EQ(closes, 1);
        // In the blank case nothing else takes the focus, so the control has to give it up by
        // itself.
        EXPECT_FALSE(single->field()->hasFocus());
    }
}

TEST(SearchableDropdown, AClickIntoTheFieldOrTheListKeepsItOpen)
{
    sondrix::testing::FakeTimers timers;
    HostWindow host;
    int closes = 0;
    auto* multi = host.put(new SearchableMultiDropdown(kSensors, {}, 300, QString(), [&] { ++closes; }));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen() && multi->field()->hasFocus(); }));

    QTest::mouseClick(multi->field(), Qt::LeftButton);
    // Hits the panel near its top edge, above the rows, so the panel's own surface has to count as
    // part of the control.
    QTest::mouseClick(multi->listPanel(), Qt::LeftButton, {}, QPoint(multi->listPanel()->width() / 2, 2));
    // Twice the delay, so a close started by either click would have happened by now.
    timers.advance(2 * std::chrono::milliseconds(SearchableDropdownBase::kOutsideClickDelayMs));
    EXPECT_TRUE(multi->isListOpen());
    EXPECT_EQ(closes, 0);
}

TEST(SearchableDropdown, TheListSitsBelowTheFieldAndFollowsIt)
{
    HostWindow host;
    QStringList many;
    // With rows at least 25 high, 200 of them need 5000 or more, far beyond the maximum height of
    // 300 passed below.
    for (int i = 0; i < 200; ++i) {
        many.append(QStringLiteral("value %1").arg(i));
    }
    auto* multi = host.put(new SearchableMultiDropdown(many, {}, 300, QString(), {}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));

    auto checkPlacement = [&] {
        QWidget* panel = multi->listPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->parentWidget(), host.window());
        // contentsRect() is in the panel's own coordinates and leaves out its margins. Moving it
        // by the panel's position gives the visible body in window coordinates, which can be
        // compared with the mapped field.
        const QRect body = panel->contentsRect().translated(panel->pos());
        // The point (0, height) is the first one below the field. A field at (40, 60) that is 28
        // high puts the top left of the body at (40, 88).
        const QPoint below = multi->field()->mapTo(host.window(), QPoint(0, multi->field()->height()));
        EXPECT_EQ(body.topLeft(), below);
        EXPECT_EQ(body.width(), multi->field()->width());
        // Long lists are cut at the maximum height and scroll.
        EXPECT_EQ(body.height(), 300);
    };
    checkPlacement();
    // New margins move the field and change its width, so the second check sees whether the open
    // panel follows both.
    host.window()->layout()->setContentsMargins(40, 60, 40, 0);
    // The layout applies the margins when its posted event is handled; without this the second
    // check would still see the old geometry.
    QApplication::processEvents();
    checkPlacement();

    // A short list is only as high as its content.
    typeInto(multi->field(), QStringLiteral("value 199"));
    const QRect body = multi->listPanel()->contentsRect();
    const int rowHeight = multi->listView()->visualRect(rowFor(*multi, QStringLiteral("value 199"))).height();
    EXPECT_GE(rowHeight, 25);
    EXPECT_LT(body.height(), 300);
    // The body has to hold 5 above the rows, the row, the button and 3 below. A row of 25 and a
    // button of 30 need at least 63.
    EXPECT_GE(body.height(), 5 + rowHeight + toggleAllButton(*multi)->height() + 3);
}

TEST(SearchableDropdown, ListIsPaintedInThePaletteBaseColour)
{
    HostWindow host;
    // Window and Base get clearly different colours, so the pixel read below tells which one was
    // painted. The palette is set before the control is created.
    QPalette pal = host.window()->palette();
    pal.setColor(QPalette::Window, QColor(0x31, 0x30, 0x2F));
    pal.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    host.window()->setPalette(pal);
    auto* multi = host.put(new SearchableMultiDropdown({QStringLiteral("one")}, {}, 300, QString(), {}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));

    // Grabbing the window renders its children too, and the panel is one of them.
    const QImage shot = host.window()->grab().toImage();
    const QWidget* panel = multi->listPanel();
    // Just inside the body, in the gap above the first row.
    const QPoint probe = panel->pos() + panel->contentsRect().topLeft() + QPoint(panel->width() / 2, 3);
    // The image is addressed in device pixels, so the probe is scaled: at a ratio of 2, point
    // (150, 40) is read at (300, 80).
    EXPECT_EQ(QColor(shot.pixel(probe * shot.devicePixelRatio())).rgb(), QColor(0x18, 0x18, 0x18).rgb());
}

TEST(SearchableDropdown, ACallbackMayDeleteTheControl)
{
    struct Case {
        const char* name;
        bool single;
    };
    for (const Case c : {Case{"single: change deletes", true}, Case{"multi: change deletes", false}}) {
        SCOPED_TRACE(c.name);
        HostWindow host;
        // A QPointer turns null when its object is destroyed. The callback captures it by
        // reference before it is assigned, which works because the callback runs only later, on a
        // click.
        QPointer<SearchableDropdownBase> control;
        if (c.single) {
            control = host.put(new SearchableSingleDropdown(kSensors, [&](const QString&) { delete control.data(); },
                                                            300, QString(), {}));
        } else {
            control = host.put(new SearchableMultiDropdown(kSensors, [&](const QStringList&) { delete control.data(); },
                                                           300, QString(), {}));
        }
        ASSERT_TRUE(host.show());
        ASSERT_TRUE(waitUntil([&] { return control && control->isListOpen(); }));
        clickRow(*control, QStringLiteral("pressure"));
        // The control is gone as soon as the click has been handled, although the callback was
        // called from inside that handling.
        EXPECT_TRUE(control.isNull());
        // Runs whatever events are still queued after the deletion while this case's host is
        // alive.
        QApplication::processEvents();
    }

    // The close callback deletes the control (a filter row ending its editing).
    HostWindow host;
    // Declared apart from its assignment because the lambda in the constructor call captures it by
    // reference.
    QPointer<SearchableSingleDropdown> single;
    single = host.put(new SearchableSingleDropdown(kSensors, {}, 300, QString(), [&] { delete single.data(); }));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return single && single->isListOpen(); }));
    QTest::mouseClick(host.otherField(), Qt::LeftButton);
    // No fake timers here: the close comes after the real delay, so the deletion has to be waited
    // for.
    EXPECT_TRUE(waitUntilDeleted([&] { return single.isNull(); }));
}

TEST(SearchableDropdown, LongValuesWrapInsteadOfBeingCut)
{
    HostWindow host;
    const QString longValue = QStringLiteral(
        "a rather long attribute value that cannot fit on one line of the list "
        "and therefore has to continue on the next lines");
    auto* single = host.put(new SearchableSingleDropdown({QStringLiteral("short"), longValue}, {}, 300, QString(), {}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return single->isListOpen(); }));
    const DropdownListView* view = single->listView();
    ASSERT_NE(view, nullptr);
    const int shortH = view->visualRect(rowFor(*single, QStringLiteral("short"))).height();
    const int longH = view->visualRect(rowFor(*single, longValue)).height();
    EXPECT_GE(shortH, 25);
    // Half a text line is enough of a difference, because a short row may be taller than its one
    // line of text. With a font height of 16 and a short row of 25, the long row must exceed 33.
    EXPECT_GT(longH, shortH + view->fontMetrics().height() / 2);
    // The panel grows with the wrapped row and shows both rows without scrolling.
    EXPECT_GE(single->listPanel()->contentsRect().height(), 5 + shortH + longH);
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
}

TEST(SearchableMultiDropdown, ATickFarDownTheListKeepsItsScrollPosition)
{
    HostWindow host;
    QStringList many;
    for (int i = 0; i < 100; ++i) {
        many.append(QStringLiteral("value %1").arg(i));
    }
    auto* multi = host.put(new SearchableMultiDropdown(many, {}, 300, QString(), {}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));
    QScrollBar* bar = multi->listView()->verticalScrollBar();
    // At the bottom, "value 98" is the last row but one and already in view, so the scrollTo()
    // inside clickRow() has no need to move the list.
    bar->setValue(bar->maximum());
    const int before = bar->value();
    // Makes sure that the list really scrolls; at 0 the final comparison would hold even if the
    // tick had reset the position.
    ASSERT_GT(before, 0);
    clickRow(*multi, QStringLiteral("value 98"));
    EXPECT_TRUE(ticked(*multi, QStringLiteral("value 98")));
    EXPECT_EQ(bar->value(), before);
}
