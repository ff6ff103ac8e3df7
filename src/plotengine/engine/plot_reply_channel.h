#pragma once
// The reply channel of one plot: the worker sends each rendered PlotData through it, and the plot stream
// on the main thread receives it by a queued signal, in send order.
// THREADING: created on the main thread and shared with the worker by shared_ptr; send() is called on the
// worker and only posts the data to the channel's own thread, marked as handed over for the thread
// sanitizer (core/thread_handover.h) with the channel as token; the channel emits received() there, and
// releases data still on its way when it is destroyed. The object is deleted by
// deleteLater on its own thread once neither side holds it.
#include <memory>

#include <QMetaType>
#include <QObject>

#include "plotmodel/plot_data.h"

Q_DECLARE_METATYPE(sondrix::plotmodel::PlotData)

namespace sondrix::plotengine {

using namespace plotmodel;

class PlotReplyChannel : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<PlotReplyChannel> create();
    ~PlotReplyChannel() override;
    // Any thread.
    void send(const PlotData& data);

signals:
    // On the channel's thread, in send order.
    void received(const sondrix::plotmodel::PlotData& data);

protected:
    bool event(QEvent* event) override;

private:
    PlotReplyChannel() = default;
};

}  // namespace sondrix::plotengine
