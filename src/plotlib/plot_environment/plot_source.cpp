/*
 * Connects a plot host to the engine by passing its queries on to a plot stream, which this object
 * owns together with the model built on it.
 */
#include "plotlib/plot_environment/plot_source.h"

#include "plotengine/client/plot_client.h"

namespace sondrix::plotlib {

// stream_ must stay declared before model_, because the model is constructed from *stream_.
EnginePlotSource::EnginePlotSource(std::unique_ptr<plotengine::PlotStream> stream, QObject* parent)
    : PlotSource(parent), stream_(std::move(stream)), model_(std::make_unique<plotengine::PlotModel>(*stream_))
{
    // One signal drives the other, so hosts need to know only PlotSource.
    connect(stream_.get(), &plotengine::PlotStream::stream, this, &PlotSource::plotData);
}

EnginePlotSource::~EnginePlotSource()
{
    // The model sends through the stream: it goes first.
    model_.reset();
    stream_.reset();
}

std::int64_t EnginePlotSource::plotId() const
{
    return stream_->plotId();
}

QString EnginePlotSource::title() const
{
    return stream_->title();
}

QString EnginePlotSource::datasetId() const
{
    return stream_->datasetId();
}

const plotmodel::PlotData& EnginePlotSource::lastPlotData() const
{
    return stream_->lastPlotData();
}

}  // namespace sondrix::plotlib
