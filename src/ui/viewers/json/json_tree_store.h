#pragma once
// A decoded JSON value as a tree of nodes, one per key or list element, shown as one flat list of rows that
// expands and collapses in blocks, with a case-insensitive pattern search over keys and leaf values.
// A nested list (a list inside a list) is one leaf holding that list.
// THREADING: the store lives on the main thread. A tree can be built on any thread and handed over
// (adoptTree); the search reads only the nodes' keys and values, which never change after the build, so it
// runs on a pool thread while the main thread changes the rows' flags.
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QObject>
#include <QRegularExpression>
#include <QString>

#include "ui/viewers/json/json_values.h"

namespace sondrix::ui::viewers {

class NodeViewModelState {
public:
    static NodeViewModelState fromClass(QString key, NodeViewModelState* parent, int treeDepth);
    static NodeViewModelState fromArray(QString key, NodeViewModelState* parent, int treeDepth);
    static NodeViewModelState fromProperty(QString key, NodeViewModelState* parent, int treeDepth, Json value);

    QString key;
    int treeDepth = 0;
    bool isClass = false;
    bool isArray = false;
    bool isFocused = false;
    bool isCollapsed = false;
    NodeViewModelState* parent = nullptr;
    // Leaves only: the plain value, or the nested list a leaf holds.
    Json value;
    // The entries of a map node or the elements of a list node, in order.
    std::vector<NodeViewModelState*> children;

    bool isLeaf() const { return !isClass && !isArray; }
    // Entries of a map or list node, or the length of the list a leaf holds; 0 for other leaves.
    int childrenCount() const;
    bool isAncestorOf(const NodeViewModelState* other) const;
};

// The JSON value below a node.
Json nodeToJson(const NodeViewModelState& node);

struct JsonTree {
    std::deque<NodeViewModelState> storage;
    std::vector<NodeViewModelState*> topLevel;
    std::vector<NodeViewModelState*> allNodes;  // pre-order
};

// A value that is not a map is shown under the single key "data".
std::shared_ptr<JsonTree> buildViewModelNodes(Json json);
// The pre-order list of the given nodes and of the descendants of every expanded node.
std::vector<NodeViewModelState*> flatten(const std::vector<NodeViewModelState*>& nodes);

enum class SearchMatchLocation { key, value };
QString printEnum(SearchMatchLocation location);

struct SearchResult {
    NodeViewModelState* node = nullptr;
    SearchMatchLocation location = SearchMatchLocation::key;
    qsizetype start = 0;
    bool operator==(const SearchResult&) const = default;
};

// A search text that is not a usable pattern.
class JsonSearchError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The matches of one search: all of them counted, at most a window of them kept.
struct SearchMatches {
    std::vector<SearchResult> results;  // matches number `first` .. `first + results.size() - 1`
    std::size_t first = 0;
    std::size_t total = 0;
};
// The matches of `pattern` in the keys and leaf values of `nodes`, in order: every one counted, those from
// number `first` on kept, at most `keep` of them; stops early once `cancel` is set.
SearchMatches findMatches(const std::vector<NodeViewModelState*>& nodes, const QRegularExpression& pattern,
                          const std::atomic_bool& cancel, std::size_t first = 0,
                          std::size_t keep = std::numeric_limits<std::size_t>::max());

class DataExplorerStore : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kFreeElsewhereNodes = 100000;
    // The most search results held at once; the count stays exact and moving the focus past the held ones
    // fetches the next ones.
    static constexpr std::size_t kMaxHeldResults = 100000;

    explicit DataExplorerStore(QObject* parent = nullptr);
    ~DataExplorerStore() override;

    // Builds the tree and shows its top level.
    void buildNodes(Json json);
    // Takes a tree built elsewhere and shows its top level.
    void adoptTree(std::shared_ptr<JsonTree> tree);

    const std::vector<NodeViewModelState*>& displayNodes() const { return displayNodes_; }
    const std::vector<NodeViewModelState*>& allNodes() const;

    void expandAll();
    void collapseAll();
    bool areAllExpanded() const;
    bool areAllCollapsed() const;
    void expandNode(NodeViewModelState* node);
    void collapseNode(NodeViewModelState* node);

    // Runs the whole search here. Throws JsonSearchError for an invalid pattern (after the results were emptied).
    void search(const QString& term);
    // The same search on a pool thread; searchFinished follows (at once for an empty term). A newer search
    // supersedes one still running. Throws JsonSearchError like search().
    void startSearch(const QString& term);
    bool isSearching() const { return searchRunning_; }
    void focusNextSearchResult();
    void focusPreviousSearchResult();
    void expandSearchResults();

    // The held results: numbers searchResultsFirst() .. searchResultsFirst() + size - 1 of all matches.
    const std::vector<SearchResult>& searchResults() const { return searchResults_; }
    std::size_t searchResultsFirst() const { return resultsFirst_; }
    std::size_t searchResultCount() const { return resultCount_; }
    // The focused result's number among all matches; its result is null while its part is fetched.
    int focusedSearchResultIndex() const { return focusedIndex_; }
    const SearchResult* focusedSearchResult() const;
    QString searchTerm() const { return searchTerm_; }

    // The pointer's row: that node is focused, it and its descendants highlighted.
    void setHoveredNode(NodeViewModelState* node);
    NodeViewModelState* hoveredNode() const { return hovered_; }
    bool isHighlighted(const NodeViewModelState* node) const;

signals:
    void changed();
    void nodeChanged();
    // A search, or the fetch of the held results around the focused one, ended.
    void searchFinished();

private:
    QRegularExpression beginSearch(const QString& term);
    void finishSearch(SearchMatches matches);
    // Holds the results around the focused one, fetched on a pool thread.
    void fetchResultsAround(int index);
    void runMatches(const QRegularExpression& pattern, std::size_t first);

    std::shared_ptr<JsonTree> tree_;
    std::vector<NodeViewModelState*> displayNodes_;
    std::vector<SearchResult> searchResults_;
    std::size_t resultsFirst_ = 0;
    std::size_t resultCount_ = 0;
    std::size_t pendingFirst_ = 0;
    QRegularExpression searchPattern_;
    QString searchTerm_;
    int focusedIndex_ = 0;
    NodeViewModelState* hovered_ = nullptr;
    std::shared_ptr<std::atomic_bool> searchCancel_;
    quint64 searchGeneration_ = 0;
    bool searchRunning_ = false;
};

}  // namespace sondrix::ui::viewers
