#pragma once
// What the JSON tree copies of a node: its Python access path, its value as plain text or JSON, and both in
// Python notation.
// THREADING: pure functions, any thread.
#include <QString>

#include "ui/viewers/json/json_tree_store.h"

namespace sondrix::ui::viewers {

// "json_data" and one segment per level; a top-level "data" key (the wrapper of a value that is not a map) adds
// nothing.
QString buildNodePath(const NodeViewModelState& node);
// "Copy Value": maps, lists and nested lists as indented JSON, other values as plain text.
QString copyValueText(const NodeViewModelState& node);
// "Copy Path + Value": the path, " = " and the value in Python notation.
QString copyPathAndValueText(const NodeViewModelState& node);

}  // namespace sondrix::ui::viewers
