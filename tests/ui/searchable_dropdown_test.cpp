#include <optional>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/widgets/dropdown_row.h"
#include "ui/widgets/searchable_multi_dropdown.h"
#include "ui/widgets/searchable_single_dropdown.h"
#include "ui_test_window.h"

using namespace sondrix::ui;
using sondrix::testing::HostWindow;
using sondrix::testing::waitUntil;
using sondrix::testing::waitUntilDeleted;

namespace {

// The rows of the open list that are still live (rebuilt rows are deleted later).
QList<DropdownRow*> rowsOf(const SearchableDropdownBase& d)
{
    QList<DropdownRow*> out;
    if (!d.listPanel()) {
        return out;
    }
    const auto all = d.listPanel()->findChildren<DropdownRow*>();
    for (DropdownRow* r : all) {
        if (r->isVisibleTo(d.listPanel())) {
            out.append(r);
        }
    }
    return out;
}

DropdownRow* rowFor(const SearchableDropdownBase& d, const QString& value)
{
    const auto rows = rowsOf(d);
    for (DropdownRow* r : rows) {
        if (r->value() == value) {
            return r;
        }
    }
    return nullptr;
}

QPushButton* toggleAllButton(const SearchableDropdownBase& d)
{
    if (!d.listPanel()) {
        return nullptr;
    }
    const auto all = d.listPanel()->findChildren<QPushButton*>(QStringLiteral("toggleAllButton"));
    for (QPushButton* b : all) {
        if (b->isVisibleTo(d.listPanel())) {
            return b;
        }
    }
    return nullptr;
}

bool ticked(const DropdownRow* row)
{
    const auto* box = row->findChild<QCheckBox*>(QStringLiteral("rowCheck"));
    return box && box->isChecked();
}

void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

const QStringList kSensors = {QStringLiteral("Temperature"), QStringLiteral("pressure"), QStringLiteral("temp_max"),
                              QStringLiteral("ATTEMPT"), QStringLiteral("humidity")};

}  // namespace

TEST(SearchableDropdownFilter, CaseInsensitiveSubstringInOptionOrder)
{
    struct Case {
        const char* search;
        QStringList expected;
    };
    const Case cases[] = {
        {"TEMP", {QStringLiteral("Temperature"), QStringLiteral("temp_max"), QStringLiteral("ATTEMPT")}},
        {"", kSensors},
        {"Ssur", {QStringLiteral("pressure")}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        HostWindow host;
        auto* single = host.put(new SearchableSingleDropdown(kSensors, {}, 300, QStringLiteral("Search keys.."), {}));
        ASSERT_TRUE(host.show());
        typeInto(single->field(), QString::fromLatin1(c.search));
        EXPECT_EQ(single->searchText(), QString::fromLatin1(c.search));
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
    auto* multi = host.put(new SearchableMultiDropdown({QStringLiteral("a"), QStringLiteral("b")}, {}, 300,
                                                       QStringLiteral("Search values.."), {},
                                                       QStringList{QStringLiteral("c"), QStringLiteral("b")}));
    ASSERT_TRUE(host.show());
    // The multi control opens by itself right after it is first shown.
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));

    EXPECT_EQ(multi->filteredOptions(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    const auto rows = rowsOf(*multi);
    ASSERT_EQ(rows.size(), 3);
    struct Expect {
        const char* value;
        bool ticked;
        bool struck;
    };
    const Expect expected[] = {{"a", false, false}, {"b", true, false}, {"c", true, true}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].value);
        EXPECT_EQ(rows[i]->value(), QString::fromLatin1(expected[i].value));
        EXPECT_EQ(ticked(rows[i]), expected[i].ticked);
        EXPECT_EQ(rows[i]->label()->font().strikeOut(), expected[i].struck);
    }
}

TEST(SearchableMultiDropdown, NewOptionsFromTheCallerRebuildTheOpenList)
{
    HostWindow host;
    auto* multi = host.put(new SearchableMultiDropdown({QStringLiteral("a"), QStringLiteral("b")}, {}, 300, QString(),
                                                       {}, QStringList{QStringLiteral("b")}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));
    multi->setOptions({QStringLiteral("a"), QStringLiteral("d")});
    const auto rows = rowsOf(*multi);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]->value(), QStringLiteral("b"));
    EXPECT_TRUE(rows[2]->label()->font().strikeOut());
    EXPECT_TRUE(ticked(rows[2]));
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
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen() && multi->field()->hasFocus(); }));

    QTest::mouseClick(rowFor(*multi, QStringLiteral("y")), Qt::LeftButton);
    QTest::mouseClick(rowFor(*multi, QStringLiteral("x")), Qt::LeftButton);
    QTest::mouseClick(rowFor(*multi, QStringLiteral("y")), Qt::LeftButton);

    EXPECT_EQ(reports, (QList<QStringList>{
                           {QStringLiteral("y")}, {QStringLiteral("y"), QStringLiteral("x")}, {QStringLiteral("x")}}));
    EXPECT_TRUE(multi->isListOpen());
    // Clicks in the list leave the focus in the field.
    EXPECT_TRUE(multi->field()->hasFocus());
    EXPECT_TRUE(ticked(rowFor(*multi, QStringLiteral("x"))));
    EXPECT_FALSE(ticked(rowFor(*multi, QStringLiteral("y"))));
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

    typeInto(multi->field(), QStringLiteral("a"));
    ASSERT_NE(toggleAllButton(*multi), nullptr);
    EXPECT_EQ(toggleAllButton(*multi)->text(), QStringLiteral("Select All Matches"));
    QTest::mouseClick(toggleAllButton(*multi), Qt::LeftButton);
    // Appended in visible order after what was selected; "echo" stays.
    const QStringList all = {QStringLiteral("echo"), QStringLiteral("beta"), QStringLiteral("alpha"),
                             QStringLiteral("gamma"), QStringLiteral("delta")};
    EXPECT_EQ(multi->selectedItems(), all);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.back(), all);

    ASSERT_NE(toggleAllButton(*multi), nullptr);
    EXPECT_EQ(toggleAllButton(*multi)->text(), QStringLiteral("Deselect All Matches"));
    QTest::mouseClick(toggleAllButton(*multi), Qt::LeftButton);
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

    typeInto(single->field(), QStringLiteral("hum"));
    ASSERT_EQ(rowsOf(*single).size(), 1);
    QTest::mouseClick(rowFor(*single, QStringLiteral("humidity")), Qt::LeftButton);

    EXPECT_EQ(reports, QStringList{QStringLiteral("humidity")});
    EXPECT_FALSE(single->isListOpen());
    EXPECT_FALSE(single->field()->hasFocus());
    EXPECT_EQ(single->field()->text(), QStringLiteral("humidity"));
    EXPECT_EQ(single->selectedValue(), std::optional<QString>(QStringLiteral("humidity")));
    // The search text stays what was typed.
    EXPECT_EQ(single->searchText(), QStringLiteral("hum"));
    EXPECT_EQ(closes, 0);

    // Clicking the field again reopens the list, with the chosen value marked.
    QTest::mouseClick(single->field(), Qt::LeftButton);
    ASSERT_TRUE(single->isListOpen());
    const DropdownRow* row = rowFor(*single, QStringLiteral("humidity"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->label()->palette().color(QPalette::WindowText), SearchableSingleDropdown::selectedColor());
}

TEST(SearchableDropdown, AClickElsewhereClosesAfterTheDelayAndCallsCloseOnce)
{
    struct Case {
        const char* name;
        bool onFocusableField;  // the other field takes the focus; the blank label does not
    };
    for (const Case c : {Case{"other field", true}, Case{"blank area", false}}) {
        SCOPED_TRACE(c.name);
        HostWindow host;
        int closes = 0;
        auto* single = host.put(new SearchableSingleDropdown(kSensors, {}, 300, QString(), [&] { ++closes; }));
        ASSERT_TRUE(host.show());
        ASSERT_TRUE(waitUntil([&] { return single->isListOpen(); }));

        QElapsedTimer clock;
        clock.start();
        QWidget* target = c.onFocusableField ? static_cast<QWidget*>(host.otherField()) : host.blank();
        QTest::mouseClick(target, Qt::LeftButton);
        QTest::mouseClick(target, Qt::LeftButton);
        if (clock.elapsed() < SearchableDropdownBase::kOutsideClickDelayMs * 3 / 4) {
            EXPECT_TRUE(single->isListOpen()) << "closed before the delay";
        }
        ASSERT_TRUE(waitUntil([&] { return !single->isListOpen(); }));
        EXPECT_GE(clock.elapsed(), SearchableDropdownBase::kOutsideClickDelayMs - 10);
        QTest::qWait(SearchableDropdownBase::kOutsideClickDelayMs * 2);
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(single->field()->hasFocus());
    }
}

TEST(SearchableDropdown, AClickIntoTheFieldOrTheListKeepsItOpen)
{
    HostWindow host;
    int closes = 0;
    auto* multi = host.put(new SearchableMultiDropdown(kSensors, {}, 300, QString(), [&] { ++closes; }));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen() && multi->field()->hasFocus(); }));

    QTest::mouseClick(multi->field(), Qt::LeftButton);
    QTest::mouseClick(multi->listPanel(), Qt::LeftButton, {}, QPoint(multi->listPanel()->width() / 2, 2));
    QTest::qWait(SearchableDropdownBase::kOutsideClickDelayMs * 2);
    EXPECT_TRUE(multi->isListOpen());
    EXPECT_EQ(closes, 0);
}

TEST(SearchableDropdown, TheListSitsBelowTheFieldAndFollowsIt)
{
    HostWindow host;
    QStringList many;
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
        const QRect body = panel->contentsRect().translated(panel->pos());
        const QPoint below = multi->field()->mapTo(host.window(), QPoint(0, multi->field()->height()));
        EXPECT_EQ(body.topLeft(), below);
        EXPECT_EQ(body.width(), multi->field()->width());
        // Long lists are cut at the maximum height and scroll.
        EXPECT_EQ(body.height(), 300);
    };
    checkPlacement();
    host.window()->layout()->setContentsMargins(40, 60, 40, 0);
    QApplication::processEvents();
    checkPlacement();

    // A short list is only as high as its content.
    typeInto(multi->field(), QStringLiteral("value 199"));
    const QRect body = multi->listPanel()->contentsRect();
    const DropdownRow* row = rowFor(*multi, QStringLiteral("value 199"));
    ASSERT_NE(row, nullptr);
    EXPECT_GE(row->height(), 25);
    EXPECT_LT(body.height(), 300);
    EXPECT_GE(body.height(), 5 + row->height() + toggleAllButton(*multi)->height() + 3);
}

TEST(SearchableDropdown, ListIsPaintedInThePaletteBaseColour)
{
    HostWindow host;
    QPalette pal = host.window()->palette();
    pal.setColor(QPalette::Window, QColor(0x31, 0x30, 0x2F));
    pal.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    host.window()->setPalette(pal);
    auto* multi = host.put(new SearchableMultiDropdown({QStringLiteral("one")}, {}, 300, QString(), {}));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return multi->isListOpen(); }));

    const QImage shot = host.window()->grab().toImage();
    const QWidget* panel = multi->listPanel();
    // Just inside the body, in the gap above the first row.
    const QPoint probe = panel->pos() + panel->contentsRect().topLeft() + QPoint(panel->width() / 2, 3);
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
        QTest::mouseClick(rowFor(*control, QStringLiteral("pressure")), Qt::LeftButton);
        EXPECT_TRUE(control.isNull());
        QApplication::processEvents();
    }

    // The close callback deletes the control (a filter row ending its editing).
    HostWindow host;
    QPointer<SearchableSingleDropdown> single;
    single = host.put(new SearchableSingleDropdown(kSensors, {}, 300, QString(), [&] { delete single.data(); }));
    ASSERT_TRUE(host.show());
    ASSERT_TRUE(waitUntil([&] { return single && single->isListOpen(); }));
    QTest::mouseClick(host.otherField(), Qt::LeftButton);
    EXPECT_TRUE(waitUntilDeleted([&] { return single.isNull(); }));
}
