#pragma once
// A timer source that only moves when the test says so: install one before building the screen, then
// `advance` past a delay and check. Timers made while it is installed keep it, and outlive it harmlessly.
// THREADING: main thread only.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>

#include "core/delay_timer.h"
#include "support/fake_clock.h"

namespace sondrix::testing {

class FakeTimers final : public core::TimerSource {
public:
    FakeTimers() : state_(std::make_shared<State>()) { previous_ = core::TimerSource::setCurrent(this); }
    ~FakeTimers() override { core::TimerSource::setCurrent(previous_); }
    FakeTimers(const FakeTimers&) = delete;
    FakeTimers& operator=(const FakeTimers&) = delete;

    const core::Clock& clock() const override { return state_->clock; }
    FakeClock& fakeClock() { return state_->clock; }

    std::unique_ptr<core::TimerHandle> makeHandle(std::function<void()> onDue) override
    {
        return std::make_unique<Handle>(state_, std::move(onDue));
    }

    // Moves time forward by `d`, running each timer that falls due on the way at its own time (in due
    // order, ties in the order they were armed), with the posted events after each.
    void advance(std::chrono::milliseconds d)
    {
        const core::TimePoint end = state_->clock.now() + d;
        for (int guard = 0;; ++guard) {
            if (guard > 100000) {
                throw std::runtime_error("a zero-interval timer keeps re-arming itself");
            }
            auto next = state_->due.begin();
            if (next == state_->due.end() || next->first.at > end) {
                break;
            }
            Handle* handle = next->second;
            state_->clock.set(next->first.at);
            handle->disarm();
            // A copy: the call may delete the timer, and with it the handle.
            const std::function<void()> call = handle->onDue_;
            call();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        state_->clock.set(end);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Runs what is due now.
    void flush() { advance(std::chrono::milliseconds(0)); }
    // Timers armed now.
    std::size_t pending() const { return state_->due.size(); }

private:
    struct Key {
        core::TimePoint at;
        std::uint64_t order;
        bool operator<(const Key& o) const { return at != o.at ? at < o.at : order < o.order; }
    };
    class Handle;
    struct State {
        FakeClock clock;
        std::map<Key, Handle*> due;
        std::uint64_t armed = 0;
    };

    class Handle final : public core::TimerHandle {
    public:
        Handle(std::weak_ptr<State> state, std::function<void()> onDue)
            : state_(std::move(state)), onDue_(std::move(onDue))
        {
        }
        ~Handle() override { disarm(); }
        void arm(std::chrono::milliseconds delay) override
        {
            disarm();
            if (auto s = state_.lock()) {
                key_ = Key{s->clock.now() + std::max(delay, std::chrono::milliseconds(0)), s->armed++};
                s->due.emplace(*key_, this);
            }
        }
        void disarm() override
        {
            if (auto s = state_.lock(); s && key_) {
                s->due.erase(*key_);
            }
            key_.reset();
        }
        bool armed() const override { return key_.has_value() && !state_.expired(); }
        std::chrono::milliseconds remaining() const override
        {
            auto s = state_.lock();
            if (!s || !key_) {
                return std::chrono::milliseconds(0);
            }
            return std::max(std::chrono::milliseconds(0),
                            std::chrono::duration_cast<std::chrono::milliseconds>(key_->at - s->clock.now()));
        }

    private:
        friend class FakeTimers;
        std::weak_ptr<State> state_;
        std::function<void()> onDue_;
        std::optional<Key> key_;
    };

    std::shared_ptr<State> state_;
    core::TimerSource* previous_ = nullptr;
};

}  // namespace sondrix::testing
