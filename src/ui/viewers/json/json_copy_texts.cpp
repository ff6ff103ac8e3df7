/*
 * Turns a tree node into the texts that are copied: an access path gathered by walking the parent
 * links up to the root, and a value in JSON, plain or Python form. Both value functions first ask
 * copiesAsStructure whether the node's subtree or just its own value is written.
 */
#include "ui/viewers/json/json_copy_texts.h"

#include <QStringList>

namespace sondrix::ui::viewers {

QString buildNodePath(const NodeViewModelState& node)
{
    QStringList segments;
    const NodeViewModelState* current = &node;
    while (current->parent) {
        segments.prepend(pathSegment(current->key));
        current = current->parent;
    }
    // Only the topmost key is tested, so a "data" key deeper down keeps its segment.
    if (current->key != QLatin1String("data")) {
        segments.prepend(pathSegment(current->key));
    }
    return QStringLiteral("json_data") + segments.join(QString());
}

namespace {

// An empty map counts as a structure; an empty list does not.
bool copiesAsStructure(const NodeViewModelState& node)
{
    return node.isClass || node.childrenCount() > 0;
}

// A list node without elements is copied like the plain text "[]".
Json plainValueOf(const NodeViewModelState& node)
{
    return node.isArray ? Json(std::string("[]")) : node.value;
}

}  // namespace

QString copyValueText(const NodeViewModelState& node)
{
    if (copiesAsStructure(node)) {
        return indentedJson(nodeToJson(node));
    }
    return plainValueText(plainValueOf(node));
}

QString copyPathAndValueText(const NodeViewModelState& node)
{
    const QString value =
        copiesAsStructure(node) ? pythonStructureText(nodeToJson(node)) : pythonValueText(plainValueOf(node));
    return buildNodePath(node) + QStringLiteral(" = ") + value;
}

}  // namespace sondrix::ui::viewers
