/*
 * Implements timers whose time comes from a replaceable source. A DelayTimer asks the current
 * source for one handle when it is built and keeps it; starting arms the handle, and the handle's
 * callback leads to fire, which emits timeout. Repetition is done here by arming again, so a
 * handle only ever has to deliver one call. sleepFor wraps the same timer for coroutines.
 */
#include "core/delay_timer.h"

#include <algorithm>

#include <QTimer>

#include <QCoro/QCoroSignal>

namespace sondrix::core {

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    explicit QtTimerHandle(std::function<void()> onDue)
    {
        // Precise: a coarse timer may end a few per cent early, and a debounce must not.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, std::move(onDue));
    }
    // A negative delay counts as zero and is due at once.
    void arm(std::chrono::milliseconds delay) override { timer_.start(std::max(delay, std::chrono::milliseconds(0))); }
    void disarm() override { timer_.stop(); }
    bool armed() const override { return timer_.isActive(); }
    std::chrono::milliseconds remaining() const override
    {
        // QTimer reports -1 when it is not running; the interface promises zero.
        return std::chrono::milliseconds(std::max(0, timer_.remainingTime()));
    }

private:
    QTimer timer_;
};

class QtTimerSource final : public TimerSource {
public:
    const Clock& clock() const override { return Clock::system(); }
    std::unique_ptr<TimerHandle> makeHandle(std::function<void()> onDue) override
    {
        return std::make_unique<QtTimerHandle>(std::move(onDue));
    }
};

// Not owned: whoever installs a source must keep it alive until it is replaced. Null stands for
// Qt's timers.
TimerSource* installed = nullptr;

}  // namespace

TimerSource& TimerSource::qt()
{
    static QtTimerSource source;
    return source;
}

TimerSource& TimerSource::current()
{
    return installed ? *installed : qt();
}

TimerSource* TimerSource::setCurrent(TimerSource* source)
{
    // Returns null when nothing was installed; passing the result back in restores the earlier
    // state.
    return std::exchange(installed, source);
}

DelayTimer::DelayTimer(QObject* parent)
    : QObject(parent), handle_(TimerSource::current().makeHandle([this] { fire(); }))
{
}

DelayTimer::~DelayTimer() = default;

bool DelayTimer::isActive() const
{
    return handle_->armed();
}

int DelayTimer::remainingTime() const
{
    // The handle answers zero both when due and when idle, so `armed` is asked first to tell -1
    // from 0.
    return handle_->armed() ? static_cast<int>(handle_->remaining().count()) : -1;
}

void DelayTimer::start()
{
    handle_->arm(std::chrono::milliseconds(intervalMs_));
}

void DelayTimer::start(int ms)
{
    // The new interval stays, so later repeats and a plain start() use it too.
    intervalMs_ = ms;
    start();
}

void DelayTimer::stop()
{
    handle_->disarm();
}

void DelayTimer::fire()
{
    // Arms again before the signal, so that a slot calling stop() or start() with another interval
    // has the last word. After the signal nothing may touch the object, since a slot may have
    // deleted it.
    if (!singleShot_) {
        start();
    }
    emit timeout();
}

QCoro::Task<> sleepFor(std::chrono::milliseconds delay)
{
    // Lives in the coroutine's frame, so it lasts until the wait ends and goes with the frame.
    DelayTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await qCoro(&timer, &DelayTimer::timeout);
}

}  // namespace sondrix::core
