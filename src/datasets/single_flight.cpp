/*
 * Uses one running flag to keep work from overlapping: tryRun gives up while it is set, run waits
 * for the idle signal.
 */
#include "datasets/single_flight.h"

#include <exception>

#include <QCoro/QCoroSignal>
#include <QPointer>

#include "core/uncaught_errors.h"

namespace sondrix::datasets {

QCoro::Task<> SingleFlight::guarded(Work work)
{
    QPointer<SingleFlight> self(this);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        // Held back until the flag is cleared and idle sent; otherwise failing work would block
        // later runs.
        failure = std::current_exception();
    }
    if (self) {
        self->running_ = false;
        emit self->idle();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool SingleFlight::tryRun(Work work)
{
    if (running_) {
        return false;
    }
    running_ = true;
    core::detach(guarded(std::move(work)));
    return true;
}

QCoro::Task<> SingleFlight::run(Work work)
{
    QPointer<SingleFlight> self(this);
    // One idle signal may wake several waiters, so each tests the flag again.
    while (self && self->running_) {
        co_await qCoro(self.data(), &SingleFlight::idle);
    }
    if (!self) {
        co_return;
    }
    running_ = true;
    co_await guarded(std::move(work));
}

}  // namespace sondrix::datasets
