/*
 * Keeps the records of one logger in memory and turns a raised error into text, so that a test can
 * compare both with plain strings.
 */
#pragma once
// Shared pieces of the HDF5 tests: a folder per test and the records of the "hdf5" logger.
#include <functional>
#include <mutex>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/record_log.h"
#include "hdf5/hdf5_errors.h"
#include "support/qt_print.h"

namespace sondrix::hdf5::testing {

class LogCapture {
public:
    LogCapture()
    {
        // The callback holds `this`, so the capture has to stay at one address and unsubscribe
        // before it goes. The lock covers records logged from other threads.
        id_ = core::root_log::subscribe([this](const core::LogRecord& r) {
            if (r.loggerName == QLatin1String("hdf5")) {
                std::lock_guard lock(mutex_);
                records_.push_back(r);
            }
        });
    }
    ~LogCapture() { core::root_log::unsubscribe(id_); }

    std::vector<QString> messages(core::LogLevel level) const
    {
        std::lock_guard lock(mutex_);
        std::vector<QString> out;
        for (const auto& r : records_) {
            if (r.level == level) {
                out.push_back(r.message);
            }
        }
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<core::LogRecord> records_;
};

class Hdf5Test : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Members of a derived fixture are destroyed before this one, so files they hold are closed
    // before the folder is removed.
    QTemporaryDir dir;
    LogCapture logs;
};

// The text of the Hdf5Error that `f` raises, or "<no error>".
inline QString errorText(const std::function<void()>& f)
{
    // Only Hdf5Error becomes text; any other exception passes through and fails the test.
    try {
        f();
    } catch (const Hdf5Error& e) {
        return e.toString();
    }
    return QStringLiteral("<no error>");
}

}  // namespace sondrix::hdf5::testing
