#pragma once
// What the application log wrote so far, for tests that check a record was (or was not) logged.
#include <QDir>
#include <QFile>
#include <QString>

#include "core/folders.h"

namespace sondrix::testing {

// Every "*_sondrix_APP.log" file of `logDir` (default: the current log folder), oldest first.
inline QString appLogText(const QString& logDir = core::getLogDir())
{
    QString text;
    const QDir dir(logDir);
    for (const QString& name : dir.entryList({QStringLiteral("*_sondrix_APP.log")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(f.readAll());
        }
    }
    return text;
}

}  // namespace sondrix::testing
