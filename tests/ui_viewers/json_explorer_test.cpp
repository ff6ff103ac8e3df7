/*
 * Drives the JSON explorer mainly through synthesized key and mouse events and reads the outcome
 * from its store, the tree's row geometry, labels and the clipboard. Widget cases start with
 * shown(), which puts a widget around a Json value; other cases give a JsonDataExplorer its own
 * DataExplorerStore or call a free function. Opening a small document, searching, scrolling and
 * turning an arrow finish after the call that starts them, so tests process events or wait on a
 * condition before comparing. Documents above 50 nodes open collapsed, which is why several cases
 * use 60 or more to begin with a single row.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "support/fake_timers.h"
#include "support/run_task.h"
#include "ui/viewers/json/json_explorer_widget.h"
#include "ui/viewers/link_opener.h"

using namespace sondrix::ui::viewers;
using sondrix::testing::waitUntil;

namespace {

// A map of `leaves` leaves under one top-level key: leaves + 1 nodes in all.
Json documentOfNodes(int nodes)
{
    // The top key counts as a node too: 50 asks for 49 leaves, k0 to k48, so the tree shows 50
    // rows when open and 1 when collapsed.
    Json inner = Json::object();
    for (int i = 0; i < nodes - 1; ++i) {
        inner["k" + std::to_string(i)] = i;
    }
    return Json{{"top", inner}};
}

// The widget has to be shown because Qt reports a child of a hidden parent as not visible, which
// would defeat the isVisible() checks. The fixed size keeps the pixel positions used for clicks
// meaningful. The caller owns the widget, and pointers taken from its store or tree end with it.
std::unique_ptr<JsonExplorerWidget> shown(Json value)
{
    auto widget = std::make_unique<JsonExplorerWidget>(std::move(value));
    widget->resize(600, 400);
    widget->show();
    return widget;
}

TEST(JsonExplorerWidget, SmallDocumentsOpenExpandedLargerOnesCollapsed)
{
    // Both sides of the limit are tried: 50 nodes open fully, while 51 leave only the top row.
    for (const auto& [nodes, expanded] : {std::pair{50, true}, std::pair{51, false}}) {
        auto widget = shown(documentOfNodes(nodes));
        QCoreApplication::processEvents();  // the expansion posted for after the first frame
        EXPECT_EQ(widget->store()->areAllExpanded(), expanded) << nodes;
        EXPECT_EQ(widget->store()->displayNodes().size(), expanded ? std::size_t(nodes) : 1U) << nodes;
    }
}

TEST(JsonExplorerWidget, ExpandAllIsOfferedUpToAThousandNodes)
{
    // Visibility of the button depends on the size of the document, whereas its enabled state,
    // checked below, depends on what is currently open.
    for (const auto& [nodes, offered] : {std::pair{1000, true}, std::pair{1001, false}}) {
        auto widget = shown(documentOfNodes(nodes));
        EXPECT_EQ(widget->expandAllButton()->isVisible(), offered) << nodes;
    }
    // Ten nodes open by themselves, so there is nothing left to expand and the button starts
    // disabled. Collapsing swaps the enabled states of the two buttons.
    auto widget = shown(documentOfNodes(10));
    ASSERT_TRUE(waitUntil([&] { return widget->store()->areAllExpanded(); }));
    EXPECT_FALSE(widget->expandAllButton()->isEnabled());
    widget->collapseAllButton()->click();
    EXPECT_FALSE(widget->collapseAllButton()->isEnabled());
    EXPECT_TRUE(widget->expandAllButton()->isEnabled());
}

TEST(JsonExplorerWidget, TypingRunsOneSearchAfterThePauseAndOpensOnlyTheMatches)
{
    // The debounce is stepped by advance() here, which lets the test stand exactly one millisecond
    // before the search is due.
    sondrix::testing::FakeTimers timers;
    const std::chrono::milliseconds pause(JsonExplorerWidget::kSearchDebounceMs);
    auto widget = shown(Json::parse(R"({"one": {"abc": 1, "x": 2}, "two": {"y": {"z": "abc"}}, "three": {"q": 1}})"));
    int searches = 0;
    // Counting finished searches, rather than looking at the results alone, is what shows that
    // three keystrokes led to one search.
    QObject::connect(widget->store(), &DataExplorerStore::searchFinished, [&] { ++searches; });
    QTest::keyClicks(widget->searchField(), QStringLiteral("abc"));
    timers.advance(pause - std::chrono::milliseconds(1));
    EXPECT_EQ(searches, 0);
    timers.advance(std::chrono::milliseconds(1));
    // The pause only starts the search. Its result arrives later through the event loop, so this
    // has to be a wait and not a direct comparison.
    ASSERT_TRUE(waitUntil([&] { return searches > 0; }));
    // Two further pauses would bring out a second search still pending from an earlier keystroke.
    timers.advance(2 * pause);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(widget->store()->searchTerm(), QStringLiteral("abc"));
    // The two hits are the key abc under one and the value of z under two.y. The first has the
    // focus as soon as the search ends.
    EXPECT_EQ(widget->searchPositionLabel()->text(), QStringLiteral("1 of 2"));
    QStringList shownKeys;
    for (const NodeViewModelState* node : widget->store()->displayNodes()) {
        shownKeys << node->key;
    }
    // The paths to both hits are open, and x shows because it is a sibling of abc. The key three
    // has no hit, so it stays closed and q is absent.
    EXPECT_EQ(shownKeys,
              (QStringList{QStringLiteral("one"), QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("two"),
                           QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("three")}));
    // Enter moves to the next result and stops at the last one.
    QTest::keyClick(widget->searchField(), Qt::Key_Return);
    QTest::keyClick(widget->searchField(), Qt::Key_Return);
    EXPECT_EQ(widget->searchPositionLabel()->text(), QStringLiteral("2 of 2"));

    // Clearing the field passes through the same debounce and counts as a second finished search.
    // It drops the results, hides the position label and leaves the three top-level rows.
    widget->searchField()->clear();
    timers.advance(pause);
    ASSERT_TRUE(waitUntil([&] { return searches == 2; }));
    EXPECT_TRUE(widget->store()->searchResults().empty());
    EXPECT_EQ(widget->store()->displayNodes().size(), 3U);
    EXPECT_FALSE(widget->searchPositionLabel()->isVisible());
}

TEST(JsonExplorerWidget, AnInvalidPatternLeavesTheTreeAsItWas)
{
    sondrix::testing::FakeTimers timers;
    auto widget = shown(documentOfNodes(60));
    // The unclosed parenthesis makes the pattern invalid. The text is still debounced, so the
    // pause must pass before the widget tries it, and the 60-node document then still shows its
    // one collapsed row.
    widget->searchField()->setText(QStringLiteral("k1("));
    timers.advance(std::chrono::milliseconds(JsonExplorerWidget::kSearchDebounceMs));
    EXPECT_TRUE(widget->store()->searchResults().empty());
    EXPECT_EQ(widget->store()->displayNodes().size(), 1U);
}

TEST(JsonExplorerWidget, LeftAndRightStayInTheSearchField)
{
    auto widget = shown(documentOfNodes(3));
    bool reached = false;
    // A window-wide shortcut on the same key competes with the field for the key press. If the
    // shortcut won, reached would become true and the cursor would not move.
    auto* action = new QAction(widget.get());
    action->setShortcut(Qt::Key_Left);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, [&] { reached = true; });
    widget->addAction(action);
    widget->activateWindow();
    widget->searchField()->setFocus();
    // setText leaves the cursor at the end, position 2, so one Left handled by the field puts it
    // at 1.
    widget->searchField()->setText(QStringLiteral("ab"));
    QTest::keyClick(widget->searchField(), Qt::Key_Left);
    EXPECT_FALSE(reached);
    EXPECT_EQ(widget->searchField()->cursorPosition(), 1);
}

TEST(JsonExplorerWidget, ContextMenuOnlyOverARowAndCopiesPlainText)
{
    auto widget = shown(Json::parse(R"({"a": {"b": [true, null]}})"));
    ASSERT_TRUE(waitUntil([&] { return widget->store()->areAllExpanded(); }));
    JsonDataExplorer* tree = widget->tree();
    // The open document has four rows, a, b, 0 and 1, so a point ten rows down is below them all.
    const QPoint belowLastRow(20, JsonDataExplorer::kRowHeight * 10);
    // Any hover left from showing the window is removed first, so that the menu request finds no
    // row under it.
    widget->store()->setHoveredNode(nullptr);
    widget->showContextMenu(tree->viewport()->mapToGlobal(belowLastRow));
    EXPECT_EQ(widget->findChild<QMenu*>(), nullptr);

    // Row 1 is b.
    const QPoint rowB(20, JsonDataExplorer::kRowHeight + 5);
    // The move event is sent straight to the viewport, which makes the hover independent of where
    // the real pointer is.
    QMouseEvent move(QEvent::MouseMove, rowB, tree->viewport()->mapToGlobal(rowB), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    ASSERT_NE(widget->store()->hoveredNode(), nullptr);
    EXPECT_EQ(widget->store()->hoveredNode()->key, QStringLiteral("b"));
    widget->showContextMenu(tree->viewport()->mapToGlobal(rowB));
    auto* menu = widget->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction* action : menu->actions()) {
        labels << action->text();
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Copy Path + Value"), QStringLiteral("Copy Path"),
                                   QStringLiteral("Copy Value")}));
    // Actions are triggered by index in the order just checked: 1 copies the path alone, 0 the
    // path and value. The value uses Python notation, so true and null come out as True and None.
    menu->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("json_data['a']['b']"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("json_data['a']['b'] = [\n  True,\n  None\n]"));
    menu->close();
}

// Stands in for the real opener: it notes each address and reports success without opening
// anything.
class RecordingOpener : public sondrix::client::oidc::UrlOpener {
public:
    bool openUrl(const QUrl& address) override
    {
        opened << address.toString();
        return true;
    }
    QStringList opened;
};

TEST(JsonExplorerWidget, OnlyWebAddressesBecomeLinks)
{
    RecordingOpener opener;
    // The opener is registered by address and is a local of this test, so it is withdrawn again
    // below before it goes out of scope.
    setFileLinkOpener(&opener);
    auto widget = shown(
        Json::parse(R"({"web": "https://example.org/run/1", "file": "/etc/passwd", "bare": "https://example.org"})"));
    ASSERT_TRUE(waitUntil([&] { return widget->store()->areAllExpanded(); }));
    JsonDataExplorer* tree = widget->tree();
    // Each of the three rows is clicked at x = 200, within the value text of the web row. Only the
    // address with a path reaches the opener; the file path and the bare host do not, although
    // valueIsUrl also accepts absolute file paths.
    for (int row = 0; row < 3; ++row) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(200, row * JsonDataExplorer::kRowHeight + 5));
    }
    setFileLinkOpener(nullptr);
    EXPECT_EQ(opener.opened, QStringList{QStringLiteral("https://example.org/run/1")});
}

TEST(JsonExplorerWidget, TappingAnObjectRowTogglesIt)
{
    auto widget = shown(documentOfNodes(60));
    JsonDataExplorer* tree = widget->tree();
    // Row 0 is top. The first click opens it and its 59 leaves, giving 60 rows, and the second
    // returns to 1.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    EXPECT_EQ(widget->store()->displayNodes().size(), 60U);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    EXPECT_EQ(widget->store()->displayNodes().size(), 1U);
}

TEST(JsonExplorerWidget, TheExpandArrowTurnsOverAMoment)
{
    auto widget = shown(documentOfNodes(60));
    JsonDataExplorer* tree = widget->tree();
    NodeViewModelState* top = widget->store()->displayNodes().front();
    // The first pass opens the node, turning the arrow from -90 to 0, and the second closes it
    // again. Both use the same node pointer, which has to stay valid across toggling.
    for (int click = 0; click < 2; ++click) {
        const bool wasCollapsed = top->isCollapsed;
        const double from = wasCollapsed ? -90.0 : 0.0;
        const double to = wasCollapsed ? 0.0 : -90.0;
        EXPECT_EQ(tree->arrowAngle(top), from);
        QElapsedTimer since;
        since.start();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
        ASSERT_NE(top->isCollapsed, wasCollapsed);
        // Right after the click the arrow still points (almost) its old way; it ends turned.
        const double early = tree->arrowAngle(top);
        // On a slow machine much of the turn may be over before the angle is read, so the early
        // angle is compared only if less than 100 ms have passed.
        if (since.elapsed() < 100) {
            EXPECT_LT(std::abs(early - from), 45.0);
        }
        ASSERT_TRUE(waitUntil([&] { return tree->arrowAngle(top) == to; }));
        // The clock starts before the click, so the full turn falls within the measured time; 20
        // ms are allowed for timer inaccuracy.
        EXPECT_GE(since.elapsed(), JsonDataExplorer::kArrowTurnMs - 20);
    }
}

TEST(JsonDataExplorer, HighlightSpansMarkEveryPlainOccurrence)
{
    // The last argument is the character offset of the focused match: Ab starts at 1 and is marked
    // as focused, while ab at 4 is an ordinary match. Case is ignored, but the spans keep the
    // original letters.
    const std::vector<TextSpan> spans = highlightSpans(QStringLiteral("xAbyab"), QStringLiteral("ab"), 1);
    const std::vector<TextSpan> expected = {{QStringLiteral("x"), TextSpan::Base},
                                            {QStringLiteral("Ab"), TextSpan::FocusedMatch},
                                            {QStringLiteral("y"), TextSpan::Base},
                                            {QStringLiteral("ab"), TextSpan::Match}};
    EXPECT_EQ(spans, expected);
    // A result found only through pattern syntax marks nothing.
    EXPECT_EQ(highlightSpans(QStringLiteral("abc"), QStringLiteral("a.c"), 0).size(), 1U);
}

TEST(JsonDataExplorer, IndentationFollowsDepthAndKind)
{
    // The tree works on a pointer to the store, so the store is declared first and is destroyed
    // last.
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"leaf": 1, "m": {"n": {"deep": 2}}})"));
    store.expandAll();
    JsonDataExplorer tree(&store, jsonExplorerTheme(QPalette()), {});
    // allNodes() lists parents before children: leaf, m, n, deep. Index 0 is therefore a top-level
    // leaf and index 3 the leaf at depth 2, whose offset comes to 50.
    EXPECT_EQ(tree.keyOffset(*store.allNodes()[0]), 8);
    // depth 2: two guide lines of 1 + 8, then 32
    EXPECT_EQ(tree.keyOffset(*store.allNodes()[3]), 2 * 9 + 32);
}

// Rows grow with what they show: line breaks and text wider than the row make a row taller, everything else
// keeps the usual height.
TEST(JsonDataExplorer, RowsAreAsHighAsTheirTallestPart)
{
    const std::string longText(60, 'w');
    std::string words;
    for (int i = 0; i < 60; ++i) {
        words += "measurement ";
    }
    // minLines is a lower bound checked only for taller rows, since the exact number of wrapped
    // lines depends on the font. The other rows must have exactly kRowHeight.
    struct Case {
        const char* name;
        Json value;
        bool taller;
        int minLines;
    };
    // Each case becomes the top-level row with the same index. The width check at the end
    // addresses long words as row 5, so inserting a case before it would move that check to
    // another row.
    const std::vector<Case> cases = {
        {"short text", "abc", false, 1},
        {"number", 42.5, false, 1},
        {"null", nullptr, false, 1},
        {"line breaks", "first\nsecond\nthird", true, 3},
        {"windows line breaks", "first\r\nsecond", true, 2},
        {"long words", words, true, 2},
        {"long unbroken text", longText + longText + longText + longText, true, 2},
        {"empty map", Json::object(), false, 1},
    };
    DataExplorerStore store;
    Json document = Json::object();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        document["k" + std::to_string(i)] = cases[i].value;
    }
    store.buildNodes(document);
    store.expandAll();
    JsonDataExplorer tree(&store, jsonExplorerTheme(QPalette()), {});
    // Wrapping depends on the width, so it is set before any row is measured. The tree is not
    // scrolled, hence row 0 starts at 0, as expectedTop does.
    tree.resize(500, 3000);
    tree.show();
    const int lineHeight = QFontMetrics(tree.theme().valueStyle.font).height();
    ASSERT_EQ(store.displayNodes().size(), cases.size());
    int expectedTop = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int row = static_cast<int>(i);
        const int height = tree.rowHeight(row);
        if (cases[i].taller) {
            EXPECT_GE(height, cases[i].minLines * lineHeight);
            EXPECT_GT(height, JsonDataExplorer::kRowHeight);
        } else {
            EXPECT_EQ(height, JsonDataExplorer::kRowHeight);
        }
        // Rows follow one another without gaps or overlap, and a point in a tall row's last line hits that row.
        const QRect rect = tree.rowRect(row);
        EXPECT_EQ(rect.top(), expectedTop);
        EXPECT_EQ(rect.height(), height);
        EXPECT_EQ(tree.rowAt(QPoint(200, rect.bottom() - 2)), row);
        expectedTop += height;
    }
    // Narrower rows wrap more.
    const int wide = tree.rowHeight(5);
    // Heights must be worked out again after a resize; one kept from the width of 500 would make
    // this comparison fail.
    tree.resize(300, 3000);
    EXPECT_GT(tree.rowHeight(5), wide);
}

TEST(JsonExplorerWidget, TallRowsKeepScrollingSearchAndCopyWorking)
{
    Json document = Json::object();
    for (int i = 0; i < 120; ++i) {
        document["k" + std::to_string(i)] = i % 2 == 0 ? Json("line one\nline two\nline three") : Json(i);
    }
    // k99 held a number until now. Assigning to an existing key keeps its place, so the match is
    // row 100: top is row 0 and k0 is row 1.
    document["k99"] = "before\nthe needle\nafter";
    auto widget = shown(Json{{"top", document}});
    JsonDataExplorer* tree = widget->tree();
    // This is a reference to the store's own list, so it grows from 1 to 121 rows when top is
    // expanded.
    const auto& rows = widget->store()->displayNodes();
    widget->store()->expandNode(rows.front());
    ASSERT_EQ(rows.size(), 121U);

    // At the end of the range the last row's bottom is the viewport's bottom.
    tree->scrollToRow(static_cast<int>(rows.size()) - 1, false);
    const QRect last = tree->rowRect(static_cast<int>(rows.size()) - 1);
    // QRect::bottom() is top + height - 1, so the last pixel line of the viewport is height - 1.
    EXPECT_EQ(last.bottom(), tree->viewport()->height() - 1);

    // Return in the search field moves to the match and brings its row to the top.
    tree->scrollToRow(0, false);
    widget->searchField()->setText(QStringLiteral("needle"));
    ASSERT_TRUE(waitUntil([&] { return widget->store()->searchResultCount() == 1; }));
    QTest::keyClick(widget->searchField(), Qt::Key_Return);
    const SearchResult* focused = widget->store()->focusedSearchResult();
    ASSERT_NE(focused, nullptr);
    const auto at = std::find(rows.begin(), rows.end(), focused->node);
    ASSERT_NE(at, rows.end());
    const int row = static_cast<int>(at - rows.begin());
    // Rows k100 to k119 follow the match, which leaves content below it to scroll, so its top can
    // reach 0. The scroll may still be under way when the key press returns, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return tree->firstVisibleRow() == row && tree->rowRect(row).top() == 0; }));
    EXPECT_GT(tree->rowHeight(row), JsonDataExplorer::kRowHeight);

    // Pointing at the last line of the tall row hovers it, and its copy button copies it whole.
    const QRect rect = tree->rowRect(row);
    const QPoint lower(20, rect.bottom() - 3);
    QMouseEvent move(QEvent::MouseMove, lower, tree->viewport()->mapToGlobal(lower), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    ASSERT_EQ(widget->store()->hoveredNode(), focused->node);
    QString copied;
    QObject::connect(tree, &JsonDataExplorer::copyRequested, tree,
                     [&](NodeViewModelState* node) { copied = node->key; });
    // The button is aimed at from the right edge and the middle of the row, so a tall row needs
    // its real rectangle here and not kRowHeight.
    const QPoint copyButton(tree->viewport()->width() - 15, rect.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, copyButton);
    EXPECT_EQ(copied, focused->node->key);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copyPathAndValueText(*focused->node));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("json_data['top']['k99'] = ")));
}

}  // namespace
