#pragma once
// A JSON value as a searchable, collapsible tree with "Expand All" and "Collapse All", whose nodes copy their
// access path and value in Python notation (json_data['run']['settings'][0] = ...). The search runs 300 ms
// after the last key, on a pool thread, so that no pattern can stall the window.
// THREADING: main thread only.
#include <memory>

#include <QPointer>
#include <QWidget>

#include "core/delay_timer.h"
#include "ui/viewers/json/json_copy_texts.h"
#include "ui/viewers/json/json_data_explorer.h"
#include "ui/viewers/json/json_tree_store.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace sondrix::ui::viewers {

DataExplorerTheme jsonExplorerTheme(const QPalette& palette);

class JsonExplorerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandOnOpenMaxNodes = 50;
    static constexpr int kExpandAllMaxNodes = 1000;
    static constexpr int kSearchDebounceMs = 300;

    explicit JsonExplorerWidget(Json value, QWidget* parent = nullptr);
    // A tree already built (off the main thread for large files).
    explicit JsonExplorerWidget(std::shared_ptr<JsonTree> tree, QWidget* parent = nullptr);

    DataExplorerStore* store() const { return store_; }
    JsonDataExplorer* tree() const { return tree_; }
    QLineEdit* searchField() const { return searchField_; }
    QPushButton* expandAllButton() const { return expandAllButton_; }
    QPushButton* collapseAllButton() const { return collapseAllButton_; }
    QLabel* searchPositionLabel() const { return positionLabel_; }
    bool isLoaded() const { return loaded_; }

    void copyToClipboard(const NodeViewModelState& node);
    void copyPathOnly(const NodeViewModelState& node);
    void copyValueOnly(const NodeViewModelState& node);
    // The menu for the row under the pointer; none when no row is.
    void showContextMenu(const QPoint& globalPos);
    void scrollToSearchMatch();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A theme switch: the rows, the field's outline and the icons take the new palette's colours.
    void changeEvent(QEvent* event) override;

private:
    void buildScreen();
    // The search field with its match count and arrows, and the expand and collapse buttons.
    QWidget* buildHeader();
    void connectControls();
    void loadJsonData();
    void runSearch();
    void refreshHeader();
    void applyPalette();

    std::optional<Json> pendingValue_;
    std::shared_ptr<JsonTree> pendingTree_;
    bool loaded_ = false;
    DataExplorerStore* store_;
    JsonDataExplorer* tree_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QAction* searchIcon_ = nullptr;
    QLabel* positionLabel_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QPushButton* expandAllButton_ = nullptr;
    QPushButton* collapseAllButton_ = nullptr;
    core::DelayTimer searchTimer_;
};

}  // namespace sondrix::ui::viewers
