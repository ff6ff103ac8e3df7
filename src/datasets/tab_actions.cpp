/*
 * Carries out the tab strip's commands on the opened tabs and computes tab titles and widths. The
 * closing functions choose the new current tab before they remove anything, because removing the
 * current tab would leave none.
 */
#include "datasets/tab_actions.h"

#include <algorithm>
#include <iostream>

namespace sondrix::datasets {

int closeTab(OpenedDatasetsNotifier& opened, int index)
{
    std::cout << "close tab index " << index << std::endl;
    // A reference to the notifier's own list, so it shrinks with each removal; n keeps the count
    // from before.
    const auto& tabs = opened.openedDatasets();
    const int n = int(tabs.size());
    if (index < 0 || index >= n) {
        return -1;
    }
    const QString name = tabs[size_t(index)]->name();
    int scrollTo = -1;
    if (n == 1) {
        opened.selectLiveTab();
        opened.setCurrentViewDataset(nullptr);
    } else if (opened.currentIndex() == index) {
        const bool rightmost = index == n - 1;
        opened.setCurrentViewDataset(tabs[size_t(rightmost ? index - 1 : index + 1)]);
        // The index is the one after the removal. Closing current tab 1 of 4 selects tab 2, which
        // then moves to 1; closing tab 3 selects 2, which stays.
        scrollTo = rightmost ? index - 1 : index;
    }
    opened.removeDatasetAtIndex(index);
    std::cout << "removed " << name.toStdString() << std::endl;
    return scrollTo;
}

void closeTabsToTheRight(OpenedDatasetsNotifier& opened, int index)
{
    const auto& tabs = opened.openedDatasets();
    if (index < 0 || index >= int(tabs.size())) {
        return;
    }
    opened.setCurrentViewDataset(tabs[size_t(index)]);
    // Runs from the right so that a removal does not shift the indices still to be visited.
    for (int i = int(tabs.size()) - 1; i > index; --i) {
        opened.removeDatasetAtIndex(i);
    }
}

void closeOtherTabs(OpenedDatasetsNotifier& opened, int index)
{
    const auto& tabs = opened.openedDatasets();
    if (index < 0 || index >= int(tabs.size())) {
        return;
    }
    // Copied, because a reference into the list would refer to another tab after a removal.
    const auto keep = tabs[size_t(index)];
    opened.setCurrentViewDataset(keep);
    for (int i = int(tabs.size()) - 1; i >= 0; --i) {
        if (tabs[size_t(i)] != keep) {
            opened.removeDatasetAtIndex(i);
        }
    }
}

int switchToNeighbourDataset(OpenedDatasetsNotifier& opened, const browser::DsListNotifier& list, bool older)
{
    const auto& entries = list.datasets();
    const auto current = opened.currentViewDataset();
    if (!current || opened.openedDatasets().empty()) {
        if (entries.empty()) {
            return -1;
        }
        opened.addNewDataset(std::make_shared<OpenedDataset>(entries.front()));
        return 0;
    }
    const browser::DatasetDBPtr next =
        older ? list.getNextOlderDataset(*current->dataset()) : list.getNextNewerDataset(*current->dataset());
    if (!next) {
        return -1;
    }
    // Must come before the replacement, which sends changed without clearing the live flag.
    opened.leaveLiveTabQuietly();
    opened.replaceCurrentlyViewedDataset(next);
    const auto it = std::find(entries.begin(), entries.end(), next);
    return it == entries.end() ? -1 : int(it - entries.begin());
}

int wheelTarget(int selected, int delta, int count)
{
    if (delta == 0 || count <= 0) {
        return selected;
    }
    // One step per wheel event whatever the size of delta, stopping at the ends: from 4 of 5 a
    // positive delta stays at 4.
    return std::clamp(selected + (delta > 0 ? 1 : -1), 0, count - 1);
}

QString tabTitle(const QString& name)
{
    const qsizetype br = name.indexOf(QLatin1Char('\n'));
    return br < 0 ? name : name.left(br);
}

int tabWidth(const QString& name, int maxTabWidth)
{
    const int chars = int(tabTitle(name).size());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. Ten characters give 148 before clamping.
    return std::clamp(chars * 9 + 58, kMinTabWidth, std::max(kMinTabWidth, maxTabWidth));
}

int maxTabWidthFrom(std::optional<qint64> setting)
{
    return int(std::max<qint64>(setting.value_or(kDefaultMaxTabWidth), kMinTabWidth));
}

}  // namespace sondrix::datasets
