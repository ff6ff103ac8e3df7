#pragma once
// The tabs of opened datasets, the current one and the live tab, shared by the home page, its tab strip and
// panels and the deep-link listener. Every change the views must see ends with `changed`.
// THREADING: main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "browser/dataset_db.h"

namespace sondrix::datasets {

// What a tab's panel keeps while another tab is shown, so that coming back shows the same file.
struct PanelState {
    // Version key ("<file uuid>_<version id>") of the file version last shown; none: the first-file rule
    // chooses.
    std::optional<QString> selectedVersionKey;
    bool showHiddenFiles = false;
    bool isGalleryView = false;
    bool isInfoExpanded = false;
};

// The identity of a tab's keyboard focus scope: made with the tab and kept while the tab lives, also when
// its content is replaced.
using FocusNode = quint64;

// One open tab, over the merged view of its dataset, which it shares with the dataset list.
class OpenedDataset {
public:
    explicit OpenedDataset(browser::DatasetDBPtr dataset);
    // A tab over a view that has only its uuid and name, as for a dataset being created.
    OpenedDataset(QString datasetUuid, QString name);

    const browser::DatasetDBPtr& dataset() const { return dataset_; }
    const QString& datasetUuid() const { return dataset_->uuid; }
    const QString& name() const { return dataset_->name; }
    FocusNode focusNode() const { return focusNode_; }
    // Bumped whenever the tab shows another dataset: its panel is then made anew.
    quint64 contentGeneration() const { return generation_; }
    PanelState& panelState() { return panel_; }
    const PanelState& panelState() const { return panel_; }

    // The tab shows this dataset in a new panel; the focus scope stays. Notifies nobody.
    void updateDataset(browser::DatasetDBPtr dataset);
    // The tab's view is replaced by a newer one of the same dataset; the panel stays.
    void setDatasetKeepingPanel(browser::DatasetDBPtr dataset);

private:
    browser::DatasetDBPtr dataset_;
    FocusNode focusNode_;
    quint64 generation_ = 0;
    PanelState panel_;
};

// The live tab: the newest dataset of the selected scope found while one of its files was being written.
class LiveDataset {
public:
    explicit LiveDataset(browser::DatasetDBPtr dataset);

    const browser::DatasetDBPtr& dataset() const { return dataset_; }
    FocusNode focusNode() const { return focusNode_; }
    bool isWriting = false;
    PanelState& panelState() { return panel_; }

private:
    browser::DatasetDBPtr dataset_;
    FocusNode focusNode_;
    PanelState panel_;
};

class OpenedDatasetsNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int maxOpenedDatasets = 20;
    // Whether a new live dataset is shown at once; read at each change of the live dataset.
    using ShowLivePlot = std::function<bool()>;

    // No tabs, no current tab, no live dataset, the live tab selected. Without `showLivePlot`, the
    // per-user preference decides.
    explicit OpenedDatasetsNotifier(QObject* parent = nullptr);
    explicit OpenedDatasetsNotifier(ShowLivePlot showLivePlot, QObject* parent = nullptr);

    const std::vector<std::shared_ptr<OpenedDataset>>& openedDatasets() const { return opened_; }
    std::shared_ptr<OpenedDataset> currentViewDataset() const { return current_; }
    // Position of the current tab, -1 when none.
    int currentIndex() const;
    int indexOf(const OpenedDataset* tab) const;
    bool isLiveTabSelected() const { return liveSelected_; }
    bool isLiveDatasetSelected() const { return liveSelected_; }
    std::shared_ptr<LiveDataset> liveDataset() const { return live_; }

    QStringList getUUIDS() const;
    // The first open tab whose dataset uuid equals `uuid` exactly; null when none.
    std::shared_ptr<OpenedDataset> getDatasetIfOpened(const QString& uuid) const;

    // Null clears the current tab without notifying and leaves the live flag. Otherwise the tab (one of
    // the open ones) becomes current, takes the keyboard focus, the live tab is left and the listeners are
    // told.
    void setCurrentViewDataset(std::shared_ptr<OpenedDataset> opened);

    // Selects the open tab of the same dataset, or appends this one and selects it; beyond 20 tabs the
    // leftmost is dropped. Tells the listeners once.
    void addNewDataset(std::shared_ptr<OpenedDataset> opened);
    // The current tab shows `dataset` in a new panel (a new tab when there is none). The dataset may then
    // be open in two tabs.
    void replaceCurrentlyViewedDataset(browser::DatasetDBPtr dataset);
    // The open tab of the dataset's uuid takes the newer view (its panel stays); nothing when none is open.
    void updateDatasetDb(browser::DatasetDBPtr dataset);
    // Moves the tab at `from` to `to` (an index into the list after the removal).
    void reorderDataset(int from, int to);
    // Removes the tab; the current tab is left as it is (the caller chooses a new one first).
    void removeDatasetAtIndex(int index);
    void removeAllDatasets();
    void selectLiveTab();
    // A new live tab over `dataset` (none: no live tab); shown at once while the preference says so.
    void updateLiveDataset(browser::DatasetDBPtr dataset);
    // The live tab's writing mark; tells the listeners when it changes.
    void setLiveWriting(bool writing);
    // Leaves the live tab without telling anyone; the next change shows the current tab.
    void leaveLiveTabQuietly() { liveSelected_ = false; }

signals:
    void changed();
    // The keyboard focus should move into the scope of this tab.
    void focusRequested(sondrix::datasets::FocusNode node);

private:
    void select(std::shared_ptr<OpenedDataset> opened);

    ShowLivePlot showLivePlot_;
    std::vector<std::shared_ptr<OpenedDataset>> opened_;
    std::shared_ptr<OpenedDataset> current_;
    std::shared_ptr<LiveDataset> live_;
    bool liveSelected_ = true;
};

}  // namespace sondrix::datasets
