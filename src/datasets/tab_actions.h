#pragma once
// What the tab strip does to the opened datasets, apart from drawing: closing tabs with the choice of the
// next current tab, the position maths of the mouse wheel, and the width of a tab.
// THREADING: main thread only.
#include <QString>

#include "browser/ds_list_notifier.h"
#include "datasets/opened_datasets_notifier.h"

namespace sondrix::datasets {

inline constexpr int kMinTabWidth = 100;
inline constexpr int kDefaultMaxTabWidth = 300;

// Closes the tab at `index`. The only tab: the live tab is shown and no tab stays current. The current
// tab: its right neighbour becomes current, or its left one when it is the rightmost. Returns the index to
// scroll the bar to afterwards (-1: none).
int closeTab(OpenedDatasetsNotifier& opened, int index);
// The tab at `index` becomes current and every tab to its right is closed, the rightmost first.
void closeTabsToTheRight(OpenedDatasetsNotifier& opened, int index);
// The tab at `index` becomes current and every other tab is closed, the rightmost first.
void closeOtherTabs(OpenedDatasetsNotifier& opened, int index);

// The arrow keys: without a current tab the list's newest dataset opens in a new tab; otherwise the current
// tab shows the next older (or newer) dataset of the list in place, and the ordinary tab is shown. Returns
// the list position to scroll to, -1 when nothing happened.
int switchToNeighbourDataset(OpenedDatasetsNotifier& opened, const browser::DsListNotifier& list, bool older);

// The tab a wheel step moves to: the next for a delta above 0, the previous below 0, clamped to the tabs.
int wheelTarget(int selected, int delta, int count);
// The first line of a dataset name: what a tab shows.
QString tabTitle(const QString& name);
// chars × 9 + 58 for the first line of the name, within 100 .. maxTabWidth.
int tabWidth(const QString& name, int maxTabWidth);
// The preference (100 .. 1000, or unset: 300), never below 100.
int maxTabWidthFrom(std::optional<qint64> setting);

}  // namespace sondrix::datasets
