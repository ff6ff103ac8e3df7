#include "plotengine/engine/plot_reply_channel.h"

namespace sondrix::plotengine {

std::shared_ptr<PlotReplyChannel> PlotReplyChannel::create()
{
    static const int registered = qRegisterMetaType<PlotData>();
    (void)registered;
    return std::shared_ptr<PlotReplyChannel>(new PlotReplyChannel(), [](PlotReplyChannel* c) { c->deleteLater(); });
}

}  // namespace sondrix::plotengine
