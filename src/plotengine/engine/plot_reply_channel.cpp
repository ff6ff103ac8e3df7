#include "plotengine/engine/plot_reply_channel.h"

#include <QCoreApplication>
#include <QEvent>

#include "core/thread_handover.h"

namespace sondrix::plotengine {

namespace {

// Plot data on its way to the channel's thread, an event of its own so that the hand-over can be marked
// after the copy is made. The channel is the token: data still queued when it goes are deleted with it,
// without passing event().
class PlotDataEvent : public QEvent {
public:
    explicit PlotDataEvent(const PlotData& d) : QEvent(eventType()), data(d) {}
    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    PlotData data;
};

}  // namespace

std::shared_ptr<PlotReplyChannel> PlotReplyChannel::create()
{
    static const int registered = qRegisterMetaType<PlotData>();
    (void)registered;
    return std::shared_ptr<PlotReplyChannel>(new PlotReplyChannel(), [](PlotReplyChannel* c) { c->deleteLater(); });
}

PlotReplyChannel::~PlotReplyChannel()
{
    // Before QObject's destructor deletes the data still queued here.
    core::takeOver(this);
}

void PlotReplyChannel::send(const PlotData& data)
{
    // Posted events arrive in the order they were posted.
    auto* event = new PlotDataEvent(data);
    core::handOver(this);
    QCoreApplication::postEvent(this, event);
}

bool PlotReplyChannel::event(QEvent* event)
{
    core::takeOver(this);
    if (event->type() != PlotDataEvent::eventType()) {
        return QObject::event(event);
    }
    emit received(static_cast<PlotDataEvent*>(event)->data);
    return true;
}

}  // namespace sondrix::plotengine
