/*
 * Keeps the time as one atomic count of microseconds, which set() replaces and advance() adds to;
 * now() turns it back into a time point, so time stands still between those calls.
 */
#pragma once
// A clock that only moves when the test says so.
#include <atomic>

#include <QDateTime>
#include <QTimeZone>

#include "core/clock.h"

namespace sondrix::testing {

class FakeClock final : public core::Clock {
public:
    explicit FakeClock(core::TimePoint start = core::fromEpochMicros(1'900'000'000'000'000))
        : now_(core::toEpochMicros(start))
    {
    }
    // Local wall time, e.g. FakeClock::atLocal(2030, 5, 17, 23, 59, 59).
    static core::TimePoint atLocal(int y, int mo, int d, int h, int mi, int s, int micros = 0)
    {
        const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::systemTimeZone());
        // QDateTime counts whole milliseconds, so `micros` is added after scaling: 5 ms with
        // `micros` 250 gives 5250.
        return core::fromEpochMicros(dt.toMSecsSinceEpoch() * 1000 + micros);
    }

    core::TimePoint now() const override { return core::fromEpochMicros(now_.load()); }
    void set(core::TimePoint t) { now_ = core::toEpochMicros(t); }
    void advance(std::chrono::microseconds d) { now_ += d.count(); }

private:
    std::atomic<qint64> now_;
};

}  // namespace sondrix::testing
