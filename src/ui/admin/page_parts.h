#pragma once
// The frame of every administration list page: a centred row with the refresh button, the search field
// and the add button, the bold header row, a divider and the list area.
// THREADING: main thread only (widgets).
#include <initializer_list>
#include <vector>

#include <QStringList>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace sondrix::ui::admin {

class LoadView;

struct ListPageParts {
    QAbstractButton* refresh;
    QLineEdit* search;
    QAbstractButton* add;
    LoadView* view;
    // The column widths, each widened where its bold header would not fit; rows use these.
    std::vector<int> widths;
};

// Lays the parts out on `page` (which gets a layout); the add button carries `addTooltip`.
ListPageParts buildListPage(QWidget* page, const QString& addTooltip, std::initializer_list<const char*> headerTexts,
                            const std::vector<int>& widths, bool withSearch = true);

}  // namespace sondrix::ui::admin
