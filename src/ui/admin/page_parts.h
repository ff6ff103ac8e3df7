#pragma once
// The frame of every administration list page: a centred row with the refresh button, the search field
// and the add button, the bold header row, a divider and the list area; and the button row of the dialogs.
// THREADING: main thread only (widgets).
#include <functional>
#include <initializer_list>
#include <vector>

#include <QStringList>

class QAbstractButton;
class QBoxLayout;
class QDialog;
class QLineEdit;
class QPushButton;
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

struct DialogButtons {
    QPushButton* remove;  // null without a delete text
    QPushButton* submit;
};

// Adds the bottom row of an edit dialog to `outer`: the flat delete button in the error colour on the left
// unless `deleteText` is empty (a click runs `onDelete`), then "Close" (which rejects `dialog`) and "Submit"
// (`onSubmit`), `gap` apart.
DialogButtons addDialogButtons(QBoxLayout* outer, QDialog* dialog, const QString& deleteText, int gap,
                               const std::function<void()>& onDelete, const std::function<void()>& onSubmit);

}  // namespace sondrix::ui::admin
