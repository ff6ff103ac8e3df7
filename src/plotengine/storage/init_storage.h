#pragma once
// The plot engine's storage step of start-up.
// THREADING: main thread only; completes before the plot engine's worker starts.
#include <QCoro/QCoroTask>
#include <QString>

namespace sondrix::core {
class BoxStore;
}

namespace sondrix::plotengine {

// Points the box store at `folder`, registers the plot-state adapters and opens the three plot-state boxes
// in order. Fails with the store's error (core::BoxFormatError and the like) when one cannot be opened.
QCoro::Task<> initStorage(QString folder);
QCoro::Task<> initStorage(QString folder, core::BoxStore& store);

}  // namespace sondrix::plotengine
