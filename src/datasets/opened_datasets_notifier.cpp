#include "datasets/opened_datasets_notifier.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace sondrix::datasets {

OpenedDataset::OpenedDataset(browser::DatasetDBPtr dataset) : dataset_(std::move(dataset))
{
    if (!dataset_) {
        throw std::invalid_argument("An opened dataset needs its dataset");
    }
}

OpenedDataset::OpenedDataset(QString datasetUuid, QString name) : dataset_(std::make_shared<browser::DatasetDB>())
{
    dataset_->uuid = std::move(datasetUuid);
    dataset_->name = std::move(name);
}

OpenedDatasetsNotifier::OpenedDatasetsNotifier(QObject* parent) : QObject(parent) {}

std::shared_ptr<OpenedDataset> OpenedDatasetsNotifier::getDatasetIfOpened(const QString& uuid) const
{
    const auto it = std::find_if(opened_.begin(), opened_.end(),
                                 [&uuid](const std::shared_ptr<OpenedDataset>& o) { return o->datasetUuid() == uuid; });
    return it == opened_.end() ? nullptr : *it;
}

void OpenedDatasetsNotifier::select(std::shared_ptr<OpenedDataset> opened)
{
    std::cout << "set new current view: " << opened->name().toStdString() << std::endl;
    current_ = std::move(opened);
    liveSelected_ = false;
}

void OpenedDatasetsNotifier::setCurrentViewDataset(std::shared_ptr<OpenedDataset> opened)
{
    if (!opened) {
        current_.reset();
        return;
    }
    select(std::move(opened));
    emit changed();
}

void OpenedDatasetsNotifier::addNewDataset(std::shared_ptr<OpenedDataset> opened)
{
    if (!opened) {
        return;
    }
    std::shared_ptr<OpenedDataset> taken = getDatasetIfOpened(opened->datasetUuid());
    if (!taken) {
        opened_.push_back(opened);
        taken = std::move(opened);
    }
    select(std::move(taken));
    while (opened_.size() > static_cast<size_t>(maxOpenedDatasets)) {
        opened_.erase(opened_.begin());
    }
    emit changed();
}

}  // namespace sondrix::datasets
