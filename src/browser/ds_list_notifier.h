#pragma once
// The list behind the browser's dataset list: pages from the local database and the server, merged so that
// each uuid occurs once, newest collection first, and the selection of datasets (single, toggled, range).
// Entries are shared with tiles and tabs; an update replaces the entry, never copies it behind their back.
// THREADING: main thread only; changed() is emitted synchronously by the operations that notify.
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "browser/dataset_db.h"

namespace sondrix::browser {

class DsListNotifier : public QObject {
    Q_OBJECT
public:
    explicit DsListNotifier(QObject* parent = nullptr) : QObject(parent) {}

    const std::vector<DatasetDBPtr>& datasets() const { return datasets_; }
    // The selected uuids in the order they were selected; a selected uuid may have left the list.
    const QStringList& selectedUuids() const { return selectedUuids_; }
    const std::optional<QString>& selectionAnchor() const { return anchor_; }

    // Appends, merges by uuid, sorts newest first, notifies.
    void addDatasets(const std::vector<DatasetDBPtr>& page);
    void mergeDatasetList();
    void sortDateDesc();

    // The whole list when everything is loaded, else its first `count` entries.
    std::vector<DatasetDBPtr> getDatasetsToDisplay(qsizetype count, bool allLoaded) const;
    std::vector<DatasetDBPtr> getLocalDs() const;
    std::vector<DatasetDBPtr> getRemoteDs() const;
    std::optional<rest::UtcDateTime> getLastDateLocal() const;
    std::optional<rest::UtcDateTime> getLastDateRemote() const;
    std::vector<DatasetDBPtr> getUnsyncedDatasets() const;
    DatasetDBPtr getMostRecentOtherDataset(const DatasetDB& dataset) const;
    DatasetDBPtr getNextOlderDataset(const DatasetDB& dataset) const;
    DatasetDBPtr getNextNewerDataset(const DatasetDB& dataset) const;

    // Replaces the entry of the same uuid when there is one; notifies in every case.
    void updateDataset(DatasetDBPtr dataset);
    // Replaces the entry of the same uuid; throws std::out_of_range (nothing changed, no notification)
    // when the uuid is not listed.
    void replaceDataset(DatasetDBPtr dataset);
    void clear();

    // A click: Shift adds the range from the anchor, Control/Command toggles, otherwise selects alone. The
    // first click after a clear sets the anchor; a range whose anchor has left the list acts as a plain click.
    void toggleDatasetSelection(const QString& uuid, bool controlOrCommand, bool shift);
    void clearSelection();
    std::vector<DatasetDBPtr> getSelectedDatasets() const;

signals:
    void changed();

private:
    qsizetype indexOf(const QString& uuid) const;

    std::vector<DatasetDBPtr> datasets_;
    QStringList selectedUuids_;
    std::optional<QString> anchor_;
};

}  // namespace sondrix::browser
