#pragma once
// Diagnostic lines of the local database on standard output (never the log files).
// THREADING: safe from any thread (one fwrite per line).
#include <cstdio>

#include <QString>

namespace sondrix::localdb {

inline void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace sondrix::localdb
