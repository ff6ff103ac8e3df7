// The JSON file viewer's decoder and tree: any bytes either fail to decode or give a tree whose every operation
// (expand, collapse, search, the copy texts) holds up.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "ui/viewers/json/json_copy_texts.h"
#include "ui/viewers/json/json_tree_store.h"

using namespace sondrix::ui::viewers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json value;
    try {
        value = decodeJsonFile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const std::exception&) {
        return 0;
    }
    replaceSpecialValues(value);
    DataExplorerStore store;
    store.buildNodes(std::move(value));
    store.expandAll();
    for (NodeViewModelState* node : store.allNodes()) {
        (void)copyPathAndValueText(*node);
        (void)copyValueText(*node);
    }
    store.collapseAll();
    if (!store.allNodes().empty()) {
        store.expandNode(store.allNodes().back());
        store.collapseNode(store.allNodes().front());
    }
    store.search(QStringLiteral("a"));
    store.collapseAll();
    store.expandSearchResults();
    store.focusNextSearchResult();
    return 0;
}
