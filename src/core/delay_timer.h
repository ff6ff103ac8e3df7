#pragma once
// The screens' delays (debounces, a progress text shown after a while, polls) take their time from one
// source: Qt's timers in the application, a fake that a test moves forward instead of waiting.
// THREADING: main thread only; a test installs its source before it builds the objects that use it.
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <QObject>

#include <QCoro/QCoroTask>

#include "core/clock.h"

namespace sondrix::core {

// One pending call: arming again replaces the earlier due time.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void arm(std::chrono::milliseconds delay) = 0;
    virtual void disarm() = 0;
    virtual bool armed() const = 0;
    // Time left until the call, zero when due or not armed.
    virtual std::chrono::milliseconds remaining() const = 0;
};

class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual const Clock& clock() const = 0;
    // `onDue` runs on the main thread's event loop (Qt) or inside the fake's advance.
    virtual std::unique_ptr<TimerHandle> makeHandle(std::function<void()> onDue) = 0;

    // The process's source; a timer keeps the source it was made with.
    static TimerSource& current();
    // Installs a source (nullptr: back to Qt's timers) and returns the one it replaces.
    static TimerSource* setCurrent(TimerSource* source);
    // Qt's precise timers over the system clock.
    static TimerSource& qt();
};

// A single-shot or repeating timer with the parts of QTimer the screens use.
class DelayTimer : public QObject {
    Q_OBJECT
public:
    explicit DelayTimer(QObject* parent = nullptr);
    ~DelayTimer() override;

    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }
    void setInterval(int ms) { intervalMs_ = ms; }
    void setInterval(std::chrono::milliseconds ms) { intervalMs_ = static_cast<int>(ms.count()); }
    int interval() const { return intervalMs_; }
    bool isActive() const;
    // Milliseconds until the next timeout, -1 when not running.
    int remainingTime() const;

    void start();
    void start(int ms);
    void start(std::chrono::milliseconds ms) { start(static_cast<int>(ms.count())); }
    void stop();

    // Calls `fn` (a functor, or a member of `context`) once after `delay`, unless `context` is gone by then.
    template <typename Context, typename Fn>
    static void singleShot(std::chrono::milliseconds delay, Context* context, Fn&& fn)
    {
        auto* timer = new DelayTimer(context);
        timer->setSingleShot(true);
        QObject::connect(timer, &DelayTimer::timeout, context, std::forward<Fn>(fn));
        QObject::connect(timer, &DelayTimer::timeout, timer, &QObject::deleteLater);
        timer->start(delay);
    }
    template <typename Context, typename Fn>
    static void singleShot(int delayMs, Context* context, Fn&& fn)
    {
        singleShot(std::chrono::milliseconds(delayMs), context, std::forward<Fn>(fn));
    }

signals:
    void timeout();

private:
    void fire();

    std::unique_ptr<TimerHandle> handle_;
    int intervalMs_ = 0;
    bool singleShot_ = false;
};

// Resumes after `delay` on the current source.
QCoro::Task<> sleepFor(std::chrono::milliseconds delay);

}  // namespace sondrix::core
