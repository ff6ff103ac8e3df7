/*
 * Builds the order in two passes: the first takes the priority keys that occur in keys, the second
 * sorts what was not taken and appends it.
 */
#include "browser/attribute_ordering.h"

#include <algorithm>

#include <QSet>

namespace sondrix::browser {

QStringList orderAttributeKeys(const QStringList& keys, const QStringList& priorityKeys)
{
    const QSet<QString> present(keys.begin(), keys.end());
    QSet<QString> taken;
    QStringList out;
    for (const QString& p : priorityKeys) {
        if (present.contains(p) && !taken.contains(p)) {
            out << p;
            taken.insert(p);
        }
    }
    QStringList rest;
    for (const QString& k : keys) {
        if (!taken.contains(k)) {
            rest << k;
        }
    }
    // The comparison is case-sensitive, so "Zeta" comes before "alpha".
    std::sort(rest.begin(), rest.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return out + rest;
}

}  // namespace sondrix::browser
