#pragma once
// The display order of a dataset's attribute keys: the user's priority keys first, in their order, each
// once and only when present; then the rest in ordinal order of their text.
// THREADING: pure function.
#include <QStringList>

namespace sondrix::browser {

QStringList orderAttributeKeys(const QStringList& keys, const QStringList& priorityKeys);

}  // namespace sondrix::browser
