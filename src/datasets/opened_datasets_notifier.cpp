/*
 * Holds the open tabs, the current tab, the live tab and the flag that says whether the live tab
 * is selected. The flag is separate from the current tab, so a tab can stay current while the live
 * one is shown. Adding a tab and making one current both go through select, which requests the
 * focus but leaves it to its caller to emit changed once the state is complete.
 */
#include "datasets/opened_datasets_notifier.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "core/settings_manager.h"

namespace sondrix::datasets {

namespace {

// Opened and live tabs draw from the same counter, so their ids do not collide. The first id is 1.
// The counter has no lock and relies on the main thread rule.
FocusNode newFocusNode()
{
    static FocusNode next = 0;
    return ++next;
}

}  // namespace

OpenedDataset::OpenedDataset(browser::DatasetDBPtr dataset) : dataset_(std::move(dataset)), focusNode_(newFocusNode())
{
    if (!dataset_) {
        throw std::invalid_argument("An opened dataset needs its dataset");
    }
}

OpenedDataset::OpenedDataset(QString datasetUuid, QString name)
    : dataset_(std::make_shared<browser::DatasetDB>()), focusNode_(newFocusNode())
{
    dataset_->uuid = std::move(datasetUuid);
    dataset_->name = std::move(name);
}

void OpenedDataset::updateDataset(browser::DatasetDBPtr dataset)
{
    // Tested before anything is assigned, so a throw leaves the tab as it was.
    if (!dataset) {
        throw std::invalid_argument("An opened dataset needs its dataset");
    }
    dataset_ = std::move(dataset);
    // The remembered version key belongs to the previous dataset and would select nothing
    // meaningful in the new one.
    panel_ = PanelState{};
    ++generation_;
}

void OpenedDataset::setDatasetKeepingPanel(browser::DatasetDBPtr dataset)
{
    if (dataset) {
        dataset_ = std::move(dataset);
    }
}

LiveDataset::LiveDataset(browser::DatasetDBPtr dataset)
    : isWriting(dataset && dataset->isAnyFileWriting()), dataset_(std::move(dataset)), focusNode_(newFocusNode())
{
    if (!dataset_) {
        throw std::invalid_argument("A live dataset needs its dataset");
    }
}

OpenedDatasetsNotifier::OpenedDatasetsNotifier(QObject* parent)
    : OpenedDatasetsNotifier([] { return core::SettingsManager::getShowLivePlot(); }, parent)
{
}

OpenedDatasetsNotifier::OpenedDatasetsNotifier(ShowLivePlot showLivePlot, QObject* parent)
    : QObject(parent), showLivePlot_(std::move(showLivePlot))
{
}

// Compares tab identity, not the dataset uuid, because two tabs may show the same dataset.
int OpenedDatasetsNotifier::indexOf(const OpenedDataset* tab) const
{
    const auto it = std::find_if(opened_.begin(), opened_.end(),
                                 [tab](const std::shared_ptr<OpenedDataset>& o) { return o.get() == tab; });
    return it == opened_.end() ? -1 : int(it - opened_.begin());
}

int OpenedDatasetsNotifier::currentIndex() const
{
    return current_ ? indexOf(current_.get()) : -1;
}

QStringList OpenedDatasetsNotifier::getUUIDS() const
{
    QStringList out;
    for (const auto& o : opened_) {
        out.append(o->datasetUuid());
    }
    return out;
}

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
    emit focusRequested(current_->focusNode());
}

void OpenedDatasetsNotifier::setCurrentViewDataset(std::shared_ptr<OpenedDataset> opened)
{
    // The live flag and the listeners are left alone here, and closeTab relies on that when it
    // closes the last tab.
    if (!opened) {
        current_.reset();
        return;
    }
    if (indexOf(opened.get()) < 0) {
        throw std::invalid_argument("The tab to make current is not open");
    }
    select(std::move(opened));
    emit changed();
}

void OpenedDatasetsNotifier::addNewDataset(std::shared_ptr<OpenedDataset> opened)
{
    if (!opened) {
        return;
    }
    // The lookup is by uuid, so when the dataset is already open the tab passed in is discarded
    // and the existing one keeps its panel.
    std::shared_ptr<OpenedDataset> taken = getDatasetIfOpened(opened->datasetUuid());
    if (!taken) {
        opened_.push_back(opened);
        taken = std::move(opened);
    }
    select(std::move(taken));
    // Only an appended tab can exceed the limit, and that tab is both last and current, so
    // dropping from the front does not remove it. A 21st tab pushes out index 0.
    while (opened_.size() > static_cast<size_t>(maxOpenedDatasets)) {
        opened_.erase(opened_.begin());
    }
    emit changed();
}

void OpenedDatasetsNotifier::replaceCurrentlyViewedDataset(browser::DatasetDBPtr dataset)
{
    if (!dataset) {
        return;
    }
    if (!current_) {
        addNewDataset(std::make_shared<OpenedDataset>(std::move(dataset)));
        return;
    }
    // The live flag is not touched on this path; a caller that wants the tab shown has to leave
    // the live tab first.
    current_->updateDataset(std::move(dataset));
    emit changed();
}

void OpenedDatasetsNotifier::updateDatasetDb(browser::DatasetDBPtr dataset)
{
    if (!dataset) {
        return;
    }
    const auto tab = getDatasetIfOpened(dataset->uuid);
    if (!tab) {
        return;
    }
    tab->setDatasetKeepingPanel(std::move(dataset));
    emit changed();
}

void OpenedDatasetsNotifier::reorderDataset(int from, int to)
{
    const int n = int(opened_.size());
    if (from < 0 || from >= n || to < 0 || to >= n) {
        return;
    }
    auto tab = opened_[size_t(from)];
    opened_.erase(opened_.begin() + from);
    // After the erase the list has n - 1 entries, so to = n - 1 is still valid and means the end.
    // Moving 0 to 2 in A, B, C, D gives B, C, A, D.
    opened_.insert(opened_.begin() + to, std::move(tab));
    emit changed();
}

void OpenedDatasetsNotifier::removeDatasetAtIndex(int index)
{
    if (index < 0 || index >= int(opened_.size())) {
        return;
    }
    // A copy of the pointer, since the erase shifts the list and the removed tab is still needed
    // for the comparison with the current one.
    const auto removed = opened_[size_t(index)];
    opened_.erase(opened_.begin() + index);
    // A current tab that is no longer open would leave the views pointing at a closed tab.
    if (current_ == removed) {
        current_.reset();
    }
    emit changed();
}

void OpenedDatasetsNotifier::removeAllDatasets()
{
    opened_.clear();
    current_.reset();
    // The live dataset itself is kept; only the opened tabs go.
    liveSelected_ = true;
    emit changed();
}

void OpenedDatasetsNotifier::selectLiveTab()
{
    // Set even when there is no live dataset, in which case no focus is requested.
    liveSelected_ = true;
    if (live_) {
        emit focusRequested(live_->focusNode());
    }
    emit changed();
}

void OpenedDatasetsNotifier::updateLiveDataset(browser::DatasetDBPtr dataset)
{
    // Each call makes a new tab object with its own focus scope and an empty panel, even for the
    // same dataset.
    live_ = dataset ? std::make_shared<LiveDataset>(std::move(dataset)) : nullptr;
    // The preference can only switch to the live tab; when it is off the selection stays as it
    // was.
    if (showLivePlot_ && showLivePlot_()) {
        liveSelected_ = true;
    }
    emit changed();
}

void OpenedDatasetsNotifier::setLiveWriting(bool writing)
{
    if (!live_ || live_->isWriting == writing) {
        return;
    }
    live_->isWriting = writing;
    emit changed();
}

}  // namespace sondrix::datasets
