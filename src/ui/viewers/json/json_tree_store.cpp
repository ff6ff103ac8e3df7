/*
 * Turns a JSON value into nodes owned by one tree and keeps a flat row list over them that changes
 * as nodes open and close. buildViewModelNodes makes the tree, adoptTree installs it, and the
 * expand and collapse methods edit displayNodes_, which stays in pre-order so that a node's
 * visible descendants directly follow it. A search passes through beginSearch and then
 * findMatches, either on the spot or through runMatches on a pool thread, whose results
 * finishSearch takes in. A cancel flag and a generation number keep a superseded run from
 * overwriting newer results.
 */
#include "ui/viewers/json/json_tree_store.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace sondrix::ui::viewers {

NodeViewModelState NodeViewModelState::fromClass(QString key, NodeViewModelState* parent, int treeDepth)
{
    NodeViewModelState node;
    node.key = std::move(key);
    node.parent = parent;
    node.treeDepth = treeDepth;
    node.isClass = true;
    return node;
}

NodeViewModelState NodeViewModelState::fromArray(QString key, NodeViewModelState* parent, int treeDepth)
{
    NodeViewModelState node = fromClass(std::move(key), parent, treeDepth);
    node.isClass = false;
    node.isArray = true;
    return node;
}

NodeViewModelState NodeViewModelState::fromProperty(QString key, NodeViewModelState* parent, int treeDepth, Json value)
{
    NodeViewModelState node;
    node.key = std::move(key);
    node.parent = parent;
    node.treeDepth = treeDepth;
    node.value = std::move(value);
    return node;
}

int NodeViewModelState::childrenCount() const
{
    // Leaves made by addNode never hold a map, so a list is the one case with a length: a leaf
    // holding [2, 3] gives 2, a leaf holding 5 gives 0.
    if (!isLeaf()) {
        return static_cast<int>(children.size());
    }
    return value.is_array() ? static_cast<int>(value.size()) : 0;
}

bool NodeViewModelState::isAncestorOf(const NodeViewModelState* other) const
{
    // The climb starts at the parent, so a node is not its own ancestor, and null gives false.
    for (const NodeViewModelState* p = other ? other->parent : nullptr; p; p = p->parent) {
        if (p == this) {
            return true;
        }
    }
    return false;
}

// Recurses once per tree level and copies the leaf values, so the tree stays as it was. Children
// are added in list order, which the ordered map type keeps; empty map and list nodes come back as
// {} and [].
Json nodeToJson(const NodeViewModelState& node)
{
    if (node.isClass) {
        Json out = Json::object();
        for (const NodeViewModelState* child : node.children) {
            out[child->key.toStdString()] = nodeToJson(*child);
        }
        return out;
    }
    if (node.isArray) {
        Json out = Json::array();
        for (const NodeViewModelState* child : node.children) {
            out.push_back(nodeToJson(*child));
        }
        return out;
    }
    return node.value;
}

namespace {

// Builds the node for one value; maps and lists are opened by the caller's work list, so that the depth of a
// document never becomes the depth of the C++ stack.
struct Pending {
    // Points into JsonTree::storage. A deque that grows only at its end never moves its elements,
    // so the address holds while more nodes are added; a vector would break this and every parent
    // pointer.
    NodeViewModelState* node;
    Json value;
};

// Adds one node and, for a map or an opened list, queues its value in work. With {"a": [1, [2,
// 3]]}, "a" becomes a list node with the leaves "0" holding 1 and "1" holding [2, 3], because
// inList keeps the inner list whole. A map inside a list is still opened, and lists directly under
// its keys become list nodes again.
NodeViewModelState* addNode(JsonTree& tree, QString key, NodeViewModelState* parent, int depth, Json&& value,
                            bool inList, std::vector<Pending>& work)
{
    if (value.is_object()) {
        tree.storage.push_back(NodeViewModelState::fromClass(std::move(key), parent, depth));
        work.push_back({&tree.storage.back(), std::move(value)});
    } else if (value.is_array() && !inList) {
        tree.storage.push_back(NodeViewModelState::fromArray(std::move(key), parent, depth));
        work.push_back({&tree.storage.back(), std::move(value)});
    } else {
        tree.storage.push_back(NodeViewModelState::fromProperty(std::move(key), parent, depth, std::move(value)));
    }
    return &tree.storage.back();
}

// Walks with a stack of (list, next index) pairs instead of recursion. For a node a with child b,
// followed by a sibling d, the output is a, b, d. With onlyExpanded, a collapsed node is listed
// itself but its subtree is skipped.
void collectPreOrder(const std::vector<NodeViewModelState*>& nodes, bool onlyExpanded,
                     std::vector<NodeViewModelState*>& out)
{
    std::vector<std::pair<const std::vector<NodeViewModelState*>*, std::size_t>> stack;
    stack.emplace_back(&nodes, 0);
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index >= list->size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before a child list is pushed, so the walk resumes at the next
        // sibling once that child list is used up.
        NodeViewModelState* node = (*list)[index++];
        out.push_back(node);
        if (!node->children.empty() && !(onlyExpanded && node->isCollapsed)) {
            // This may reallocate the stack and leave list and index dangling, so neither may be
            // used after it in this round.
            stack.emplace_back(&node->children, 0);
        }
    }
}

}  // namespace

std::shared_ptr<JsonTree> buildViewModelNodes(Json json)
{
    auto tree = std::make_shared<JsonTree>();
    if (!json.is_object()) {
        Json wrapped = Json::object();
        wrapped["data"] = std::move(json);
        json = std::move(wrapped);
    }
    std::vector<Pending> work;
    for (auto& [key, value] : json.items()) {
        tree->topLevel.push_back(
            addNode(*tree, QString::fromStdString(key), nullptr, 0, std::move(value), false, work));
    }
    while (!work.empty()) {
        // Moved out before the pop destroys the entry; the value must stay alive while its
        // children are moved from it below.
        Pending item = std::move(work.back());
        work.pop_back();
        NodeViewModelState* node = item.node;
        // The work list is a stack: collect the children first so that their order is kept.
        std::vector<Pending> childWork;
        if (node->isClass) {
            for (auto& [key, value] : item.value.items()) {
                node->children.push_back(addNode(*tree, QString::fromStdString(key), node, node->treeDepth + 1,
                                                 std::move(value), false, childWork));
            }
        } else {
            // List elements have their position as key, "0", "1" and so on, so a key search finds
            // them by number too.
            int index = 0;
            for (auto& element : item.value) {
                node->children.push_back(addNode(*tree, QString::number(index++), node, node->treeDepth + 1,
                                                 std::move(element), true, childWork));
            }
        }
        for (auto it = childWork.rbegin(); it != childWork.rend(); ++it) {
            work.push_back(std::move(*it));
        }
    }
    // Storage order is not display order: {"a": {"b": 1}, "c": 2} is stored as a, c, b, while
    // allNodes must read a, b, c. Row lists and search results take their order from here.
    collectPreOrder(tree->topLevel, false, tree->allNodes);
    return tree;
}

std::vector<NodeViewModelState*> flatten(const std::vector<NodeViewModelState*>& nodes)
{
    std::vector<NodeViewModelState*> out;
    collectPreOrder(nodes, true, out);
    return out;
}

QString printEnum(SearchMatchLocation location)
{
    return location == SearchMatchLocation::key ? QStringLiteral("SearchMatchLocation.key")
                                                : QStringLiteral("SearchMatchLocation.value");
}

SearchMatches findMatches(const std::vector<NodeViewModelState*>& nodes, const QRegularExpression& pattern,
                          const std::atomic_bool& cancel, std::size_t first, std::size_t keep)
{
    SearchMatches matches;
    matches.first = first;
    // Counts every match but keeps only those in the window: with first 70000 and keep 100000,
    // matches 70000 to 169999 are stored and the rest only raise total. The flag is read per
    // match, so one long text cannot hold up a cancel.
    auto matchAll = [&](NodeViewModelState* node, const QString& text, SearchMatchLocation where) {
        auto it = pattern.globalMatch(text);
        while (it.hasNext() && !cancel.load(std::memory_order_relaxed)) {
            const QRegularExpressionMatch match = it.next();
            if (matches.total >= first && matches.results.size() < keep) {
                matches.results.push_back({node, where, match.capturedStart()});
            }
            ++matches.total;
        }
    };
    for (NodeViewModelState* node : nodes) {
        if (cancel.load(std::memory_order_relaxed)) {
            break;
        }
        matchAll(node, node->key, SearchMatchLocation::key);
        // Map and list nodes match by key alone, since their contents are nodes of their own. A
        // nested list is a leaf, so it is searched as one text such as "[2, 3]".
        if (node->isLeaf()) {
            matchAll(node, jsonValueText(node->value), SearchMatchLocation::value);
        }
    }
    return matches;
}

DataExplorerStore::DataExplorerStore(QObject* parent) : QObject(parent) {}

DataExplorerStore::~DataExplorerStore()
{
    // Lets a running task stop early; it shares ownership of the flag and the tree, so it does not
    // touch the store.
    if (searchCancel_) {
        searchCancel_->store(true);
    }
    // Freeing millions of nodes takes a while: a large tree is dropped on a pool thread (it holds no Qt objects).
    if (tree_ && tree_->allNodes.size() > kFreeElsewhereNodes) {
        QThreadPool::globalInstance()->start([tree = std::move(tree_)]() mutable { tree.reset(); });
    }
}

void DataExplorerStore::buildNodes(Json json)
{
    adoptTree(buildViewModelNodes(std::move(json)));
}

// The tree must not be null, as it is read at once. The hovered pointer is dropped without
// clearing its isFocused flag, because the node may already have been freed with the old tree.
void DataExplorerStore::adoptTree(std::shared_ptr<JsonTree> tree)
{
    tree_ = std::move(tree);
    hovered_ = nullptr;
    displayNodes_ = tree_->allNodes;
    collapseAll();
}

const std::vector<NodeViewModelState*>& DataExplorerStore::allNodes() const
{
    // Gives callers a valid reference to an empty list before the first tree arrives.
    static const std::vector<NodeViewModelState*> none;
    return tree_ ? tree_->allNodes : none;
}

void DataExplorerStore::expandAll()
{
    for (NodeViewModelState* node : allNodes()) {
        node->isCollapsed = false;
    }
    displayNodes_ = allNodes();
    emit changed();
}

void DataExplorerStore::collapseAll()
{
    displayNodes_ = tree_ ? tree_->topLevel : std::vector<NodeViewModelState*>{};
    // New nodes start with isCollapsed false, so this pass is also what gives a freshly adopted
    // tree its closed state.
    for (NodeViewModelState* node : allNodes()) {
        node->isCollapsed = true;
    }
    emit changed();
}

bool DataExplorerStore::areAllExpanded() const
{
    // The rows are a selection of allNodes without duplicates, so equal sizes mean that nothing is
    // hidden. Without a tree both are empty and the result is true.
    return displayNodes_.size() == allNodes().size();
}

// Looks at visible rows only. A collapsed node may hide expanded ones, since collapseNode leaves
// the flags of descendants alone, and the result is still true.
bool DataExplorerStore::areAllCollapsed() const
{
    for (const NodeViewModelState* node : displayNodes_) {
        if (node->childrenCount() > 0 && !node->isCollapsed) {
            return false;
        }
    }
    return true;
}

// Inserts the node's visible subtree right after its row. With rows a, d and an expanded child b
// of a that holds c, opening a gives a, b, c, d. A node hidden under a collapsed ancestor has no
// row, so just its flag changes and its children appear when that ancestor opens.
void DataExplorerStore::expandNode(NodeViewModelState* node)
{
    if (!node || node->isLeaf() || !node->isCollapsed) {
        return;
    }
    auto at = std::find(displayNodes_.begin(), displayNodes_.end(), node);
    if (at != displayNodes_.end()) {
        const std::vector<NodeViewModelState*> block = flatten(node->children);
        displayNodes_.insert(at + 1, block.begin(), block.end());
    }
    node->isCollapsed = false;
    emit changed();
}

void DataExplorerStore::collapseNode(NodeViewModelState* node)
{
    if (!node || node->isLeaf() || node->isCollapsed) {
        return;
    }
    auto at = std::find(displayNodes_.begin(), displayNodes_.end(), node);
    if (at != displayNodes_.end()) {
        auto end = at + 1;
        // Pre-order puts all visible descendants in one run after the node, so the first row that
        // is not a descendant ends the block.
        while (end != displayNodes_.end() && node->isAncestorOf(*end)) {
            ++end;
        }
        displayNodes_.erase(at + 1, end);
    }
    node->isCollapsed = true;
    emit changed();
}

QRegularExpression DataExplorerStore::beginSearch(const QString& term)
{
    if (searchCancel_) {
        searchCancel_->store(true);
        searchCancel_.reset();
    }
    // Raised even if no new run follows, so that the finish of an earlier one is ignored after an
    // empty term or a bad pattern.
    ++searchGeneration_;
    searchRunning_ = false;
    searchTerm_ = term.toLower();
    searchResults_.clear();
    resultsFirst_ = 0;
    resultCount_ = 0;
    focusedIndex_ = 0;
    emit changed();
    QRegularExpression pattern(searchTerm_, QRegularExpression::CaseInsensitiveOption);
    // Thrown after the old results were cleared and announced, so the view shows none; with a
    // count of 0, stepping the focus does nothing.
    if (!searchTerm_.isEmpty() && !pattern.isValid()) {
        throw JsonSearchError("FormatException: " + pattern.errorString().toStdString() + " in the pattern " +
                              searchTerm_.toStdString());
    }
    searchPattern_ = pattern;
    return pattern;
}

void DataExplorerStore::finishSearch(SearchMatches matches)
{
    searchRunning_ = false;
    searchResults_ = std::move(matches.results);
    resultsFirst_ = matches.first;
    resultCount_ = matches.total;
    emit changed();
    emit searchFinished();
}

// Blocks until all nodes are scanned and reports through changed, not searchFinished. The window
// starts at 0, which beginSearch has already put in resultsFirst_.
void DataExplorerStore::search(const QString& term)
{
    const QRegularExpression pattern = beginSearch(term);
    if (searchTerm_.isEmpty()) {
        return;
    }
    const std::atomic_bool never{false};
    SearchMatches matches = findMatches(allNodes(), pattern, never, 0, kMaxHeldResults);
    searchResults_ = std::move(matches.results);
    resultCount_ = matches.total;
    emit changed();
}

void DataExplorerStore::startSearch(const QString& term)
{
    const QRegularExpression pattern = beginSearch(term);
    if (searchTerm_.isEmpty() || !tree_) {
        emit searchFinished();
        return;
    }
    runMatches(pattern, 0);
}

// Starts a scan that keeps matches from number first on. It always covers the whole tree, because
// a match's number is known only by counting those before it. A run still under way is told to
// stop.
void DataExplorerStore::runMatches(const QRegularExpression& pattern, std::size_t first)
{
    if (searchCancel_) {
        searchCancel_->store(true);
    }
    auto cancel = std::make_shared<std::atomic_bool>(false);
    searchCancel_ = cancel;
    searchRunning_ = true;
    pendingFirst_ = first;
    const quint64 generation = ++searchGeneration_;
    auto* watcher = new QFutureWatcher<SearchMatches>(this);
    // Connected before setFuture, so a task that ends at once is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A cancelled run still finishes, with a partial result; a later beginSearch or runMatches
        // has changed the generation, so that result is dropped here.
        if (generation != searchGeneration_) {
            return;
        }
        searchCancel_.reset();
        finishSearch(watcher->result());
    });
    // The tree is held by the task so that it outlives a store closed while the search runs.
    watcher->setFuture(QtConcurrent::run([tree = tree_, pattern, cancel, first] {
        return findMatches(tree->allNodes, pattern, *cancel, first, kMaxHeldResults);
    }));
}

void DataExplorerStore::fetchResultsAround(int index)
{
    if (!tree_ || searchTerm_.isEmpty()) {
        return;
    }
    const std::size_t wanted = static_cast<std::size_t>(std::max(0, index));
    if (wanted >= resultsFirst_ && wanted < resultsFirst_ + searchResults_.size()) {
        return;
    }
    // A fetch already under way for a part that holds it will do.
    if (searchRunning_ && wanted >= pendingFirst_ && wanted < pendingFirst_ + kMaxHeldResults) {
        return;
    }
    // Half a window before the focused result, so that stepping back holds too.
    const std::size_t first = wanted > kMaxHeldResults / 2 ? wanted - kMaxHeldResults / 2 : 0;
    runMatches(searchPattern_, first);
}

void DataExplorerStore::focusNextSearchResult()
{
    if (resultCount_ > 0 && focusedIndex_ < static_cast<int>(resultCount_) - 1) {
        ++focusedIndex_;
        // The focus moves at once, even if its result is not held yet; focusedSearchResult gives
        // null until finishSearch fills the window.
        fetchResultsAround(focusedIndex_);
        emit changed();
    }
}

void DataExplorerStore::focusPreviousSearchResult()
{
    if (resultCount_ > 0 && focusedIndex_ > 0) {
        --focusedIndex_;
        fetchResultsAround(focusedIndex_);
        emit changed();
    }
}

const SearchResult* DataExplorerStore::focusedSearchResult() const
{
    const auto index = static_cast<std::size_t>(std::max(0, focusedIndex_));
    if (focusedIndex_ < 0 || index < resultsFirst_ || index >= resultsFirst_ + searchResults_.size()) {
        return nullptr;
    }
    // Turns a number among all matches into a place in the window: with resultsFirst_ 50000, match
    // 50005 is element 5. The pointer lasts until searchResults_ is next replaced.
    return &searchResults_[index - resultsFirst_];
}

void DataExplorerStore::expandSearchResults()
{
    // Opening every ancestor and flattening once shows the same rows as expanding the paths one by one, without
    // inserting into the row list once per result.
    bool opened = false;
    for (const SearchResult& result : searchResults_) {
        // Starts at the parent: a matching map or list gets a visible row but is not opened
        // itself. Only held results are covered.
        for (NodeViewModelState* p = result.node->parent; p; p = p->parent) {
            opened = opened || p->isCollapsed;
            p->isCollapsed = false;
        }
    }
    if (opened && tree_) {
        displayNodes_ = flatten(tree_->topLevel);
        emit changed();
    }
}

void DataExplorerStore::setHoveredNode(NodeViewModelState* node)
{
    if (node == hovered_) {
        return;
    }
    // The old node's flag is cleared before the new one is set, so at most one node is marked by
    // this method at a time.
    if (hovered_) {
        hovered_->isFocused = false;
    }
    hovered_ = node;
    if (hovered_) {
        hovered_->isFocused = true;
    }
    emit nodeChanged();
}

bool DataExplorerStore::isHighlighted(const NodeViewModelState* node) const
{
    return hovered_ && (node == hovered_ || hovered_->isAncestorOf(node));
}

}  // namespace sondrix::ui::viewers
