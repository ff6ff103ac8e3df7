#pragma once
// One piece of periodic work that never overlaps itself: a tick while the previous run still waits is
// skipped, so an older run can never end after a newer one and apply older results over newer ones.
// THREADING: main thread only.
#include <functional>

#include <QCoro/QCoroTask>
#include <QObject>

namespace sondrix::datasets {

class SingleFlight : public QObject {
    Q_OBJECT
public:
    using Work = std::function<QCoro::Task<>()>;

    explicit SingleFlight(QObject* parent = nullptr) : QObject(parent) {}

    bool isRunning() const { return running_; }
    // Starts `work` unless a run is under way (then returns false and does nothing). What the work throws
    // goes to the handler of uncaught errors.
    bool tryRun(Work work);
    // Waits for the run under way, then runs `work` itself, so the caller sees results newer than its call.
    QCoro::Task<> run(Work work);

signals:
    void idle();

private:
    QCoro::Task<> guarded(Work work);

    bool running_ = false;
};

}  // namespace sondrix::datasets
