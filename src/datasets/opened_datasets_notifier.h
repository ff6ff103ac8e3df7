#pragma once
// The tabs of opened datasets and the current one, shared by the home page and the deep-link listener.
// THREADING: main thread only.
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "browser/dataset_db.h"

namespace sondrix::datasets {

// One open tab, over the merged view of its dataset, which it shares with the dataset list.
class OpenedDataset {
public:
    explicit OpenedDataset(browser::DatasetDBPtr dataset);
    // A tab over a view that has only its uuid and name, as for a dataset being created.
    OpenedDataset(QString datasetUuid, QString name);

    const browser::DatasetDBPtr& dataset() const { return dataset_; }
    const QString& datasetUuid() const { return dataset_->uuid; }
    const QString& name() const { return dataset_->name; }

private:
    browser::DatasetDBPtr dataset_;
};

class OpenedDatasetsNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int maxOpenedDatasets = 20;

    // No tabs, no current tab, the live-dataset tab selected.
    explicit OpenedDatasetsNotifier(QObject* parent = nullptr);

    const std::vector<std::shared_ptr<OpenedDataset>>& openedDatasets() const { return opened_; }
    std::shared_ptr<OpenedDataset> currentViewDataset() const { return current_; }
    bool isLiveDatasetSelected() const { return liveSelected_; }

    // The first open tab whose dataset uuid equals `uuid` exactly; null when none.
    std::shared_ptr<OpenedDataset> getDatasetIfOpened(const QString& uuid) const;

    // Null clears the current tab without notifying. Otherwise the tab (one of the open ones) becomes
    // current, the live-dataset tab is left and the listeners are told.
    void setCurrentViewDataset(std::shared_ptr<OpenedDataset> opened);

    // Selects the open tab of the same dataset, or appends this one and selects it; beyond 20 tabs the
    // oldest is dropped. Tells the listeners once.
    void addNewDataset(std::shared_ptr<OpenedDataset> opened);

signals:
    void changed();

private:
    void select(std::shared_ptr<OpenedDataset> opened);

    std::vector<std::shared_ptr<OpenedDataset>> opened_;
    std::shared_ptr<OpenedDataset> current_;
    bool liveSelected_ = true;
};

}  // namespace sondrix::datasets
