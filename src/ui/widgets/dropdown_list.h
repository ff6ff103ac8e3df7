#pragma once
// The option list inside a drop-down's floating panel: a plain list model of decorated values, a delegate
// that wraps long texts and keeps rows at least kRowMinHeight high, and a view that reacts to clicks over a
// row's whole width. One view serves the whole life of the open list; only its model data changes, so the
// scroll position survives a toggle.
// THREADING: main thread only (widgets and their model).
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

namespace sondrix::ui {

struct DropdownItem {
    QString value;
    std::optional<bool> checked;  // multi: the check box; single: none
    bool struck = false;          // selected, but no longer among the options
    std::optional<QColor> color;  // single: the selected value's colour
};

class DropdownListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(std::vector<DropdownItem> items);
    const std::vector<DropdownItem>& items() const { return items_; }
    void setFont(const QFont& font) { font_ = font; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<DropdownItem> items_;
    QFont font_;
};

class DropdownItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    DropdownItemDelegate(int minRowHeight, QListView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Row height for a list `width` wide, without a laid-out view.
    int rowHeight(const QModelIndex& index, int width) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int minRowHeight_;
    QPointer<QListView> view_;
};

// Emits valueActivated for a left click released over the row it was pressed on.
class DropdownListView : public QListView {
    Q_OBJECT
public:
    explicit DropdownListView(QWidget* parent = nullptr);
    DropdownListModel* listModel() const { return model_; }
    DropdownItemDelegate* itemDelegate() const { return delegate_; }

signals:
    void valueActivated(const QString& value);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool leftPress_ = false;
    DropdownListModel* model_;
    DropdownItemDelegate* delegate_;
};

}  // namespace sondrix::ui
