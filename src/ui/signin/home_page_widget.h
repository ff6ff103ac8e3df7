#pragma once
// The home page inside the deep-link listener of "/homepage". Still a placeholder page; it already holds
// the route's notifier of opened datasets, which its pages will share.
// THREADING: main thread only (a widget).
#include <QPointer>

#include "datasets/opened_datasets_notifier.h"
#include "ui/signin/placeholder_page.h"

namespace sondrix::ui {

class HomePageWidget : public PlaceholderPage {
    Q_OBJECT
public:
    explicit HomePageWidget(datasets::OpenedDatasetsNotifier* openedDatasets, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("HomePageWidget"), QStringLiteral("Home"), parent),
          openedDatasets_(openedDatasets)
    {
    }

    datasets::OpenedDatasetsNotifier* openedDatasets() const { return openedDatasets_; }

private:
    QPointer<datasets::OpenedDatasetsNotifier> openedDatasets_;
};

}  // namespace sondrix::ui
