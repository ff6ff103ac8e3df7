#pragma once
// The browser page while its search and filter controls are not in: the dataset list over the current query
// selection. Without a selected scope it selects the first scope the user can see, so datasets show.
// THREADING: main thread only (widgets).
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "datasets/opened_datasets_notifier.h"

namespace sondrix::ui::browserlist {

class MeasurementList;

class ListBrowserPage : public QWidget {
    Q_OBJECT
public:
    explicit ListBrowserPage(datasets::OpenedDatasetsNotifier* opened, QWidget* parent = nullptr);

    MeasurementList* list() const { return list_; }
    // Selects a scope when none (or none with its record) is selected; failures are logged.
    QCoro::Task<> ensureScope();

private:
    MeasurementList* list_;
};

}  // namespace sondrix::ui::browserlist
