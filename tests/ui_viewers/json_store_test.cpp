/*
 * Tests the tree model behind the explorer without a widget: buildNodes() turns a Json document
 * into nodes, allNodes() lists them all with parents first, and displayNodes() lists those not
 * hidden by a collapsed ancestor. Expanding, collapsing, searching and hovering change state in
 * the store, and the tests compare the resulting key order, flags, result lists and signals.
 * search() has its results ready on return, while startSearch() reports through searchFinished and
 * isSearching(), so those tests run the event loop until it is done.
 */
#include <gtest/gtest.h>

#include "support/run_task.h"
#include "ui/viewers/json/json_tree_store.h"

using namespace sondrix::ui::viewers;

namespace {

// Keeps the order of the nodes, so comparing with a list of keys checks both which rows there are
// and their sequence.
QStringList keys(const std::vector<NodeViewModelState*>& nodes)
{
    QStringList out;
    for (const NodeViewModelState* node : nodes) {
        out << node->key;
    }
    return out;
}

// Returns the first node with this key in allNodes() order, or null if there is none. Keys may
// repeat in different branches, so it suits only keys that are unique in the document or whose
// first occurrence is meant. The pointer belongs to the store.
NodeViewModelState* nodeByKey(DataExplorerStore& store, const QString& key)
{
    for (NodeViewModelState* node : store.allNodes()) {
        if (node->key == key) {
            return node;
        }
    }
    return nullptr;
}

TEST(JsonTreeStore, WrapsAListUnderDataAndOpensObjectElements)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"([1, {"a": 2}])"));
    // A top-level list has no key of its own, so it gets a node named data. Elements are keyed by
    // their index as text, and all nodes exist although only data is displayed.
    EXPECT_EQ(keys(store.displayNodes()), QStringList{QStringLiteral("data")});
    EXPECT_EQ(keys(store.allNodes()),
              (QStringList{QStringLiteral("data"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("a")}));
    NodeViewModelState* data = store.allNodes()[0];
    EXPECT_TRUE(data->isArray);
    EXPECT_TRUE(store.allNodes()[1]->isLeaf());
    EXPECT_TRUE(store.allNodes()[2]->isClass);
    // The entries of an object element sit two levels below the list.
    EXPECT_EQ(store.allNodes()[3]->treeDepth, 2);
    EXPECT_EQ(store.allNodes()[3]->parent, store.allNodes()[2]);
}

TEST(JsonTreeStore, ANestedListIsOneLeafAndKeyOrderIsKept)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"z": 1, "x": [[1, 2], [3]], "a": 2.0})"));
    // The expected order is that of the document; sorting would give a, x, z.
    EXPECT_EQ(keys(store.displayNodes()), (QStringList{QStringLiteral("z"), QStringLiteral("x"), QStringLiteral("a")}));
    // The key 0 is the inner list [1, 2]. It gets no child nodes, yet childrenCount() still
    // reports its two elements, so a count above zero does not mean the node can be expanded.
    NodeViewModelState* first = nodeByKey(store, QStringLiteral("0"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLeaf());
    EXPECT_EQ(first->childrenCount(), 2);
    EXPECT_EQ(jsonValueText(first->value), QStringLiteral("[1, 2]"));
    // The real number keeps its fraction in the text, which tells 2.0 from the integer 2.
    EXPECT_EQ(jsonValueText(nodeByKey(store, QStringLiteral("a"))->value), QStringLiteral("2.0"));
}

TEST(JsonTreeStore, ExpandCollapseAndTheirQueries)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"a": {"b": {"c": 1}, "d": [1, 2]}, "e": 3})"));
    EXPECT_TRUE(store.areAllCollapsed());
    EXPECT_FALSE(store.areAllExpanded());

    NodeViewModelState* a = nodeByKey(store, QStringLiteral("a"));
    store.expandNode(a);
    // Children keep their own collapsed state: only the direct children show.
    EXPECT_EQ(keys(store.displayNodes()),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));
    store.expandNode(nodeByKey(store, QStringLiteral("b")));
    store.collapseNode(a);
    EXPECT_EQ(keys(store.displayNodes()), (QStringList{QStringLiteral("a"), QStringLiteral("e")}));
    // b stays expanded inside the collapsed a and shows again with it.
    store.expandNode(a);
    EXPECT_EQ(keys(store.displayNodes()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                       QStringLiteral("d"), QStringLiteral("e")}));

    store.expandAll();
    // Both queries were false for the partly open tree's counterpart states only in turn: after
    // expandAll() just the first holds, and after collapseAll() just the second.
    EXPECT_TRUE(store.areAllExpanded());
    EXPECT_FALSE(store.areAllCollapsed());
    store.collapseAll();
    EXPECT_EQ(keys(store.displayNodes()), (QStringList{QStringLiteral("a"), QStringLiteral("e")}));
    EXPECT_TRUE(store.areAllCollapsed());
    EXPECT_FALSE(store.areAllExpanded());
}

TEST(JsonTreeStore, ExpandingALeafOrAnOpenNodeChangesNothing)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"a": {"b": 1}, "e": 3})"));
    int notifications = 0;
    QObject::connect(&store, &DataExplorerStore::changed, [&] { ++notifications; });
    // Of the four calls only the first expansion of a changes anything. Expanding the leaf e,
    // collapsing the closed a and expanding the open a must not emit changed, so the count ends at
    // 1 and the rows are a, b and e.
    store.expandNode(nodeByKey(store, QStringLiteral("e")));
    store.collapseNode(nodeByKey(store, QStringLiteral("a")));
    store.expandNode(nodeByKey(store, QStringLiteral("a")));
    store.expandNode(nodeByKey(store, QStringLiteral("a")));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store.displayNodes().size(), 3U);
}

TEST(JsonTreeStore, TopLevelLeavesAreBothAllExpandedAndAllCollapsed)
{
    DataExplorerStore store;
    // An empty list and an empty map have nothing to open, so they count as leaves. With no
    // expandable node in the tree, neither query finds a counterexample and both are true.
    store.buildNodes(Json::parse(R"({"a": 1, "b": [], "c": {}})"));
    EXPECT_TRUE(store.areAllExpanded());
    EXPECT_TRUE(store.areAllCollapsed());
}

TEST(JsonTreeStore, SearchFindsEveryMatchInKeysThenValues)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"Alpha": "banana", "n": null, "list": [true]})"));
    // Case is ignored. Alpha matches at offsets 0 and 4 and banana at 1, 3 and 5, which makes five
    // results with those in the key first. The third field of a result is this offset within the
    // key or value text.
    store.search(QStringLiteral("A"));
    ASSERT_EQ(store.searchResults().size(), 5U);
    NodeViewModelState* alpha = store.allNodes()[0];
    EXPECT_EQ(store.searchResults()[0], (SearchResult{alpha, SearchMatchLocation::key, 0}));
    EXPECT_EQ(store.searchResults()[1], (SearchResult{alpha, SearchMatchLocation::key, 4}));
    const qsizetype starts[] = {1, 3, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.searchResults()[static_cast<std::size_t>(2 + i)],
                  (SearchResult{alpha, SearchMatchLocation::value, starts[i]}));
    }
    // Values are searched in their JSON text form, so a null value is found by the word null.
    store.search(QStringLiteral("null"));
    ASSERT_EQ(store.searchResults().size(), 1U);
    EXPECT_EQ(store.searchResults()[0].node->key, QStringLiteral("n"));
    // An empty term clears the results instead of matching everywhere.
    store.search(QString());
    EXPECT_TRUE(store.searchResults().empty());
    EXPECT_EQ(printEnum(SearchMatchLocation::value), QStringLiteral("SearchMatchLocation.value"));
}

TEST(JsonTreeStore, AHugeResultListIsHeldInPartsWithAnExactCount)
{
    // 250,000 leaves match once each: the count is exact, at most 100,000 results are held, and moving the
    // focus past them fetches the part around it.
    constexpr int kLeaves = 250000;
    Json json = Json::object();
    for (int i = 0; i < kLeaves; ++i) {
        // The letter x occurs in no key, so every leaf gives exactly one result and result number
        // i belongs to the key k followed by i.
        json["k" + std::to_string(i)] = "x";
    }
    DataExplorerStore store;
    store.buildNodes(std::move(json));
    store.startSearch(QStringLiteral("x"));
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return !store.isSearching(); }, std::chrono::seconds(60)));
    EXPECT_EQ(store.searchResultCount(), std::size_t(kLeaves));
    EXPECT_EQ(store.searchResults().size(), DataExplorerStore::kMaxHeldResults);
    EXPECT_EQ(store.searchResultsFirst(), 0U);
    // The focus starts at 0, so 99,999 steps bring it to the last held result. Up to there no
    // fetch is needed, as isSearching() confirms.
    for (std::size_t i = 0; i + 1 < DataExplorerStore::kMaxHeldResults; ++i) {
        store.focusNextSearchResult();
    }
    ASSERT_NE(store.focusedSearchResult(), nullptr);
    EXPECT_FALSE(store.isSearching());
    store.focusNextSearchResult();
    // The index moves at once, but the result behind it is fetched in the background. Until it
    // arrives focusedSearchResult() may be null, so callers have to check it.
    EXPECT_EQ(store.focusedSearchResultIndex(), int(DataExplorerStore::kMaxHeldResults));
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return !store.isSearching(); }, std::chrono::seconds(60)));
    ASSERT_NE(store.focusedSearchResult(), nullptr);
    EXPECT_EQ(store.focusedSearchResult()->node->key, QStringLiteral("k100000"));
    EXPECT_EQ(store.searchResultCount(), std::size_t(kLeaves));
    EXPECT_LE(store.searchResults().size(), DataExplorerStore::kMaxHeldResults);
    // The last one is reachable and nothing wraps.
    for (int i = 0; i < kLeaves; ++i) {
        store.focusNextSearchResult();
    }
    EXPECT_EQ(store.focusedSearchResultIndex(), kLeaves - 1);
    ASSERT_TRUE(
        sondrix::testing::waitUntil([&] { return store.focusedSearchResult() != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(store.focusedSearchResult()->node->key, QStringLiteral("k249999"));
}

TEST(JsonTreeStore, AnInvalidPatternFailsAfterClearingTheResults)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"a(": 1})"));
    store.search(QStringLiteral("a"));
    ASSERT_FALSE(store.searchResults().empty());
    // The key contains a parenthesis, yet the term is read as a pattern and rejected. The old
    // results are gone even though the call throws, so none remain from the earlier term.
    EXPECT_THROW(store.search(QStringLiteral("(")), JsonSearchError);
    EXPECT_TRUE(store.searchResults().empty());
    // A bad pattern is reported to the caller at once, not later from the background search, so
    // callers of startSearch() have to handle the exception too.
    EXPECT_THROW(store.startSearch(QStringLiteral("[")), JsonSearchError);
}

TEST(JsonTreeStore, FocusMovesWithoutWrapping)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"x1": 1, "x2": 2, "x3": 3})"));
    store.search(QStringLiteral("x"));
    ASSERT_EQ(store.searchResults().size(), 3U);
    // The first result has the focus after a search, so stepping back stays at 0. Three steps
    // forward from there stop at 2, the last of three results.
    store.focusPreviousSearchResult();
    EXPECT_EQ(store.focusedSearchResultIndex(), 0);
    store.focusNextSearchResult();
    store.focusNextSearchResult();
    store.focusNextSearchResult();
    EXPECT_EQ(store.focusedSearchResultIndex(), 2);
}

TEST(JsonTreeStore, ExpandingSearchResultsOpensExactlyTheirPaths)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"a": {"b": {"target": 1}, "c": {"d": 2}}, "e": {"target": 3}, "f": {"g": 4}})"));
    // An expanded inner node under a collapsed parent must not hide a result below it.
    store.expandAll();
    store.collapseNode(nodeByKey(store, QStringLiteral("a")));
    store.search(QStringLiteral("target"));
    // The results survive collapsing, and expandSearchResults() works from them. c was open inside
    // the closed a, but its child d is missing below, so that earlier open state is not brought
    // back.
    store.collapseAll();
    store.expandSearchResults();
    EXPECT_EQ(keys(store.displayNodes()),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("target"), QStringLiteral("c"),
                           QStringLiteral("e"), QStringLiteral("target"), QStringLiteral("f")}));
}

TEST(JsonTreeStore, HoverHighlightsTheRowAndItsSubtree)
{
    DataExplorerStore store;
    store.buildNodes(Json::parse(R"({"a": {"b": 1}, "c": 2})"));
    NodeViewModelState* a = nodeByKey(store, QStringLiteral("a"));
    // Only the hovered node itself gets isFocused; isHighlighted() also holds for the nodes below
    // it. Passing null ends both.
    store.setHoveredNode(a);
    EXPECT_TRUE(a->isFocused);
    EXPECT_TRUE(store.isHighlighted(nodeByKey(store, QStringLiteral("b"))));
    EXPECT_FALSE(store.isHighlighted(nodeByKey(store, QStringLiteral("c"))));
    store.setHoveredNode(nullptr);
    EXPECT_FALSE(a->isFocused);
    EXPECT_FALSE(store.isHighlighted(a));
}

TEST(JsonTreeStore, NodeToJsonRebuildsTheSubtreeInOrder)
{
    DataExplorerStore store;
    const Json doc = Json::parse(R"({"a": {"z": [1, {"q": null}, [2]], "b": 1.5}})");
    store.buildNodes(doc);
    // The texts are compared because a dump also shows the order of keys and the form of numbers.
    // The subtree mixes a map in a list, a nested list and a null to cover the ways nodes hold
    // their values.
    EXPECT_EQ(nodeToJson(*store.allNodes()[0]).dump(), doc["a"].dump());
}

TEST(JsonTreeStore, ABackgroundSearchIsSupersededByANewerOne)
{
    Json doc = Json::object();
    for (int i = 0; i < 2000; ++i) {
        doc["k" + std::to_string(i)] = std::string(40, 'a') + "!";
    }
    DataExplorerStore store;
    store.buildNodes(doc);
    int finished = 0;
    QObject::connect(&store, &DataExplorerStore::searchFinished, [&] { ++finished; });
    // Catastrophic backtracking on every value: the window must not wait for it.
    store.startSearch(QStringLiteral("(a+)+$"));
    EXPECT_TRUE(store.isSearching());
    // The new search starts while the first is still running. The first must be dropped without
    // emitting searchFinished, or the count would reach 2.
    store.startSearch(QStringLiteral("k199"));
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return finished > 0 && !store.isSearching(); }));
    sondrix::testing::processEventsFor(std::chrono::milliseconds(50));  // the dropped search must not report
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(store.searchTerm(), QStringLiteral("k199"));
    // The keys run from k0 to k1999, so k199 matches itself and k1990 to k1999, 11 in all.
    EXPECT_EQ(store.searchResults().size(), 11U);
}

}  // namespace
