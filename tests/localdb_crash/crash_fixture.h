#pragma once
// What the writer process stores and the kill test checks afterwards, in one place: dataset n has
// 1 + n % 3 files and the pairs "n" and "rev"; its description always equals its "rev" pair, and its
// search text holds the words "crash<n>" and the current "rev<n>x<r>".
#include <QString>

#include "localdb/dataset_types.h"

namespace sondrix::localdb::crash {

inline QString uuidOf(qint64 n, int kind)
{
    // Valid version-4 uuids; `kind` keeps datasets, files and the scope apart.
    return QStringLiteral("5b2f0c7e-9a41-4d3e-%1-%2").arg(8000 + kind).arg(n, 12, 10, QLatin1Char('0'));
}

inline int filesOf(qint64 n)
{
    return 1 + int(n % 3);
}

inline QString nameOf(qint64 n)
{
    return QStringLiteral("crash%1").arg(n);
}

inline QString revisionOf(qint64 n, qint64 r)
{
    return QStringLiteral("rev%1x%2").arg(n).arg(r);
}

}  // namespace sondrix::localdb::crash
