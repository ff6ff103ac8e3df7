/*
 * Keeps the merged, ordered list of datasets and the selection of uuids over it. New pages are
 * appended, then grouped by uuid and merged, then sorted, so the lookups that follow can treat the
 * next index as older and the previous one as newer. The selection is held as uuids apart from the
 * entries, so replacing an entry leaves it selected. Changes to an entry or to the selection end
 * with changed(), emitted after the state is complete, because slots may read the list at once.
 * Merging and sorting alone do not notify; addDatasets does so once for both.
 */
#include "browser/ds_list_notifier.h"

#include <algorithm>
#include <stdexcept>

#include <QHash>

#include "localdb/console.h"

namespace sondrix::browser {

void DsListNotifier::addDatasets(const std::vector<DatasetDBPtr>& page)
{
    datasets_.insert(datasets_.end(), page.begin(), page.end());
    mergeDatasetList();
    sortDateDesc();
    emit changed();
}

void DsListNotifier::mergeDatasetList()
{
    // Maps a uuid to its index in groups. Uuids A, B, A give the groups [A, A] and [B]: groups
    // stand in order of first appearance, and within a group the entries already held come before
    // those of the new page.
    QHash<QString, std::size_t> groupOf;
    std::vector<std::vector<DatasetDBPtr>> groups;
    groupOf.reserve(qsizetype(datasets_.size()));
    for (auto& d : datasets_) {
        const auto it = groupOf.constFind(d->uuid);
        if (it == groupOf.cend()) {
            // The uuid is read and the index taken before the push: the size now is the index the
            // new group will get, and the push moves the pointer out of d.
            groupOf.insert(d->uuid, groups.size());
            groups.push_back({std::move(d)});
        } else {
            groups[*it].push_back(std::move(d));
        }
    }
    std::vector<DatasetDBPtr> merged;
    merged.reserve(groups.size());
    for (const auto& g : groups) {
        merged.push_back(DatasetDB::mergeDatasets(g));
    }
    datasets_ = std::move(merged);
}

void DsListNotifier::sortDateDesc()
{
    // Stable, so datasets with the same collection time keep the order the merge gave them and do
    // not swap places when another page arrives.
    std::stable_sort(datasets_.begin(), datasets_.end(),
                     [](const DatasetDBPtr& a, const DatasetDBPtr& b) { return a->collected > b->collected; });
}

std::vector<DatasetDBPtr> DsListNotifier::getDatasetsToDisplay(qsizetype count, bool allLoaded) const
{
    // With 35 entries, a count of 20 gives the first 20 and a count of 40 gives all 35; a negative
    // count gives an empty list.
    if (allLoaded || count >= qsizetype(datasets_.size())) {
        return datasets_;
    }
    return {datasets_.begin(), datasets_.begin() + std::max<qsizetype>(count, 0)};
}

namespace {
template <typename Pred>
std::vector<DatasetDBPtr> filtered(const std::vector<DatasetDBPtr>& list, Pred pred)
{
    std::vector<DatasetDBPtr> out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out), [&](const DatasetDBPtr& d) { return pred(*d); });
    return out;
}

// Scans the whole list and does not depend on the sort order. Gives no value when no entry
// matches.
template <typename Pred>
std::optional<rest::UtcDateTime> latest(const std::vector<DatasetDBPtr>& list, Pred pred)
{
    std::optional<rest::UtcDateTime> out;
    for (const auto& d : list) {
        if (pred(*d) && (!out || d->collected > *out)) {
            out = d->collected;
        }
    }
    return out;
}
}  // namespace

std::vector<DatasetDBPtr> DsListNotifier::getLocalDs() const
{
    return filtered(datasets_, [](const DatasetDB& d) { return d.isLocal; });
}

std::vector<DatasetDBPtr> DsListNotifier::getRemoteDs() const
{
    return filtered(datasets_, [](const DatasetDB& d) { return d.isRemote; });
}

std::optional<rest::UtcDateTime> DsListNotifier::getLastDateLocal() const
{
    return latest(datasets_, [](const DatasetDB& d) { return d.isLocal; });
}

std::optional<rest::UtcDateTime> DsListNotifier::getLastDateRemote() const
{
    return latest(datasets_, [](const DatasetDB& d) { return d.isRemote; });
}

std::vector<DatasetDBPtr> DsListNotifier::getUnsyncedDatasets() const
{
    return filtered(datasets_, [](const DatasetDB& d) { return d.getFilesSyncStatus() == SyncStatus::uploadPending; });
}

DatasetDBPtr DsListNotifier::getMostRecentOtherDataset(const DatasetDB& dataset) const
{
    DatasetDBPtr best;
    for (const auto& d : datasets_) {
        // The strict comparison lets the entry listed first win among equal times; the result is
        // null when no other uuid is listed.
        if (d->uuid != dataset.uuid && (!best || d->collected > best->collected)) {
            best = d;
        }
    }
    return best;
}

qsizetype DsListNotifier::indexOf(const QString& uuid) const
{
    const auto it =
        std::find_if(datasets_.begin(), datasets_.end(), [&](const DatasetDBPtr& d) { return d->uuid == uuid; });
    return it == datasets_.end() ? -1 : qsizetype(it - datasets_.begin());
}

DatasetDBPtr DsListNotifier::getNextOlderDataset(const DatasetDB& dataset) const
{
    const qsizetype i = indexOf(dataset.uuid);
    // The list is newest first, so the older neighbour is at i + 1. An unlisted dataset and the
    // last entry both give null.
    return (i < 0 || i + 1 >= qsizetype(datasets_.size())) ? nullptr : datasets_[std::size_t(i + 1)];
}

DatasetDBPtr DsListNotifier::getNextNewerDataset(const DatasetDB& dataset) const
{
    const qsizetype i = indexOf(dataset.uuid);
    // Covers two cases at once: -1 for an unlisted dataset and 0 for the newest, which has nothing
    // before it.
    return i <= 0 ? nullptr : datasets_[std::size_t(i - 1)];
}

void DsListNotifier::updateDataset(DatasetDBPtr dataset)
{
    const qsizetype i = indexOf(dataset->uuid);
    // The entry is swapped in place without sorting, so it keeps its row; the next addDatasets
    // puts the list in order again.
    if (i >= 0) {
        datasets_[std::size_t(i)] = std::move(dataset);
    }
    emit changed();
}

void DsListNotifier::replaceDataset(DatasetDBPtr dataset)
{
    const qsizetype i = indexOf(dataset->uuid);
    if (i < 0) {
        throw std::out_of_range(
            (QStringLiteral("cannot replace dataset bc uuid is not in list: ") + dataset->uuid).toStdString());
    }
    datasets_[std::size_t(i)] = std::move(dataset);
    emit changed();
}

void DsListNotifier::clear()
{
    datasets_.clear();
    selectedUuids_.clear();
    anchor_.reset();
    emit changed();
}

void DsListNotifier::toggleDatasetSelection(const QString& uuid, bool controlOrCommand, bool shift)
{
    // Set only when empty, so later clicks of any kind measure their ranges from the same anchor
    // until the selection is cleared.
    if (!anchor_) {
        anchor_ = uuid;
    }
    const qsizetype a = shift ? indexOf(*anchor_) : -1;
    const qsizetype b = shift ? indexOf(uuid) : -1;
    // Shift takes precedence over Control. With the anchor at row 5, a Shift click on row 2
    // appends rows 2, 3, 4 and 5 in list order to what is already selected, skipping uuids that
    // are in it.
    if (shift && a >= 0 && b >= 0) {
        const qsizetype start = std::min(a, b), end = std::max(a, b);
        for (qsizetype i = start; i <= end; ++i) {
            const QString& u = datasets_[std::size_t(i)]->uuid;
            if (!selectedUuids_.contains(u)) {
                selectedUuids_ << u;
            }
        }
        localdb::printLine(QStringLiteral("start %1, end %2").arg(start).arg(end));
    } else if (controlOrCommand && !shift) {
        if (!selectedUuids_.removeOne(uuid)) {
            selectedUuids_ << uuid;
        }
    } else {
        // A plain click, and a range whose anchor (or target) is not listed.
        selectedUuids_ = QStringList{uuid};
    }
    emit changed();
}

void DsListNotifier::clearSelection()
{
    selectedUuids_.clear();
    anchor_.reset();
    emit changed();
}

std::vector<DatasetDBPtr> DsListNotifier::getSelectedDatasets() const
{
    // Filtering the list gives list order, not click order, and leaves out selected uuids that are
    // no longer listed.
    return filtered(datasets_, [this](const DatasetDB& d) { return selectedUuids_.contains(d.uuid); });
}

}  // namespace sondrix::browser
