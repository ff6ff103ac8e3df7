/*
 * Lets a test play the engine by hand: a FakeSource collects the plot states its model asks for
 * and sends data when deliver() is called, and a FakeEngine hands out back ends that answer, wait
 * or fail as its fields say. The factory, the back ends and the sources they make all point back
 * into the FakeEngine, so it must outlive them and keep its address. The data helpers build
 * payloads without contents, enough for views to pick their kind.
 */
#pragma once
// Plot sources and engine back ends the plot views are tested against: no worker, no files.
#include <functional>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "core/delay_timer.h"
#include "plotlib/data_explorer/data_explorer.h"
#include "plotlib/plot_environment/plot_source.h"
#include "plotmodel/plot_fixtures.h"

namespace sondrix::plotlib::testing {

using plotmodel::AxisSelectionType;
using plotmodel::PlotData;
using plotmodel::PlotState;
using plotmodel::PlotType;

inline PlotState lineState()
{
    using plotmodel::testing::makeItem;
    using plotmodel::testing::stateOf;
    return stateOf(makeItem("signal", "V", {{"time", "s", AxisSelectionType::xAxis}}));
}

inline PlotData lineData(std::int64_t stateCode, PlotType type = PlotType::linePlot)
{
    // `type` sets just the tag; the payload is an empty LinePlotData whatever the tag says.
    PlotData data;
    data.plotType = type;
    data.plotData = std::make_shared<const plotmodel::LinePlotData>();
    data.stateCode = stateCode;
    return data;
}

// The heat-map payload is whatever the variant holds in its heat-map place; the views here never look inside.
inline PlotData heatMapData(std::int64_t stateCode)
{
    using HeatMapPointer = std::variant_alternative_t<1, plotmodel::PlotPayload>;
    PlotData data;
    data.plotType = PlotType::heatMap;
    data.plotData = HeatMapPointer(std::make_shared<typename HeatMapPointer::element_type>());
    data.stateCode = stateCode;
    return data;
}

class FakeSource : public PlotSource {
public:
    explicit FakeSource(std::int64_t id = 1, PlotState state = lineState(),
                        std::vector<std::int64_t>* disposed = nullptr)
        : id_(id),
          disposed_(disposed),
          last_(PlotData::placeholder()),
          model_(std::move(state), [this](const PlotState& s) { requests.push_back(s); })
    {
    }
    ~FakeSource() override
    {
        if (disposed_) {
            disposed_->push_back(id_);
        }
    }

    // Stores before emitting, so a listener that calls lastPlotData() already finds the new data,
    // and views made later can still fetch it.
    void deliver(const PlotData& data)
    {
        last_ = data;
        emit plotData(last_);
    }

    std::int64_t plotId() const override { return id_; }
    QString title() const override { return QStringLiteral("<b>Run 7</b>"); }
    QString datasetId() const override { return QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"); }
    const PlotData& lastPlotData() const override { return last_; }
    plotengine::PlotModel& model() override { return model_; }

    // Declared above model_, whose callback appends here, so it is constructed before the model
    // and destroyed after it.
    std::vector<PlotState> requests;

private:
    std::int64_t id_;
    std::vector<std::int64_t>* disposed_;
    PlotData last_;
    plotengine::PlotModel model_;
};

// A back end whose recommendation waits `delayMs` and gives `count` states; the source at `failAt` is refused.
struct FakeEngine {
    int count = 3;
    int delayMs = 0;
    bool failQuery = false;
    // Compared with sourcesMade before that is raised, so it is a zero-based attempt number; -1
    // never matches.
    int failAt = -1;
    int backendsMade = 0;
    int sourcesMade = 0;
    std::int64_t nextId = 100;
    std::vector<std::int64_t> disposed;

    PlotBackendFactory factory()
    {
        return [this](const ExplorerFile&) -> std::unique_ptr<PlotBackend> {
            ++backendsMade;
            return std::make_unique<Backend>(*this);
        };
    }

    class Backend : public PlotBackend {
    public:
        explicit Backend(FakeEngine& engine) : engine_(engine) {}
        QCoro::Task<std::vector<PlotState>> getRecommendedPlotStates() override
        {
            // The coroutine may resume after its Backend was destroyed. This reference lives in
            // the coroutine frame, whereas reading engine_ after the pause would go through a dead
            // `this`.
            FakeEngine& engine = engine_;
            if (engine.delayMs > 0) {
                const auto pause = std::chrono::milliseconds(engine.delayMs);
                co_await core::sleepFor(pause);
            }
            if (engine.failQuery) {
                throw std::runtime_error("engine query failed");
            }
            co_return std::vector<PlotState>(static_cast<std::size_t>(engine.count), lineState());
        }
        std::unique_ptr<PlotSource> createSource(const PlotState& state) override
        {
            // A refused attempt is counted too, so the next call gets past failAt. It uses up no
            // id, which leaves the ids of the sources made without gaps.
            if (engine_.sourcesMade == engine_.failAt) {
                ++engine_.sourcesMade;
                throw std::invalid_argument("refused");
            }
            ++engine_.sourcesMade;
            return std::make_unique<FakeSource>(engine_.nextId++, state, &engine_.disposed);
        }

    private:
        FakeEngine& engine_;
    };
};

}  // namespace sondrix::plotlib::testing
