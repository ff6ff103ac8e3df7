#pragma once
// What a plot host follows: the newest plot data of one plot, the plot's model (its one state, changed through
// setters), the caption and the dataset. The engine's plot stream is one source; tests use their own.
// THREADING: main thread only.
#include <cstdint>
#include <memory>

#include <QObject>
#include <QString>

#include "plotengine/client/plot_model.h"
#include "plotmodel/plot_data.h"

namespace sondrix::plotengine {
class PlotStream;
}

namespace sondrix::plotlib {

class PlotSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::int64_t plotId() const = 0;
    virtual QString title() const = 0;
    virtual QString datasetId() const = 0;
    // The newest plot data; the "Rendering data" placeholder until the first reply.
    virtual const plotmodel::PlotData& lastPlotData() const = 0;
    virtual plotengine::PlotModel& model() = 0;

signals:
    void plotData(const sondrix::plotmodel::PlotData& data);
};

// A plot of the engine: owns its stream (whose end disposes of the plot on the worker) and the plot's model.
class EnginePlotSource : public PlotSource {
    Q_OBJECT
public:
    explicit EnginePlotSource(std::unique_ptr<plotengine::PlotStream> stream, QObject* parent = nullptr);
    ~EnginePlotSource() override;

    std::int64_t plotId() const override;
    QString title() const override;
    QString datasetId() const override;
    const plotmodel::PlotData& lastPlotData() const override;
    plotengine::PlotModel& model() override { return *model_; }

private:
    std::unique_ptr<plotengine::PlotStream> stream_;
    std::unique_ptr<plotengine::PlotModel> model_;
};

}  // namespace sondrix::plotlib
