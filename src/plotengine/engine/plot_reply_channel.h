#pragma once
// The reply channel of one plot: the worker sends each rendered PlotData through it, and the plot stream
// on the main thread receives it by a queued signal, in send order.
// THREADING: created on the main thread and shared with the worker by shared_ptr; send() is called on the
// worker and only emits a signal (Qt queues it to the main-thread receivers). The object is deleted by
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
    void send(const PlotData& data) { emit received(data); }

signals:
    void received(const sondrix::plotmodel::PlotData& data);

private:
    PlotReplyChannel() = default;
};

}  // namespace sondrix::plotengine
