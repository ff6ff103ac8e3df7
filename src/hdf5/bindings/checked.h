#pragma once
// Shared helpers of the checked operations (private to the binding).
#include <QString>

#include "core/record_log.h"

namespace sondrix::hdf5::detail {

core::NamedLogger& log();

// Writes the SEVERE record and raises Hdf5Exception(error).
[[noreturn]] void fail(const QString& severeRecord, const QString& error);
[[noreturn]] inline void fail(const QString& text)
{
    fail(text, text);
}

// Formats the record only when it will be written (FINE and INFO records are frequent on reads).
template <typename MakeText>
void logAt(core::LogLevel level, MakeText&& makeText)
{
    core::NamedLogger& logger = log();
    if (logger.isLoggable(level)) {
        logger.log(level, makeText());
    }
}

inline QString num(long long value)
{
    return QString::number(value);
}

}  // namespace sondrix::hdf5::detail
