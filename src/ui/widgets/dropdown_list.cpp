/*
 * Shows option rows whose heights follow their wrapped text. The view owns the model and the
 * delegate: the model turns each item into display roles, the delegate measures and paints them
 * with the same inset, and the view turns a left click into valueActivated with the row's value.
 * New items replace the whole list through a model reset.
 */
#include "ui/widgets/dropdown_list.h"

#include <algorithm>

#include <QApplication>
#include <QMouseEvent>

namespace sondrix::ui {

namespace {

constexpr int kRowPaddingV = 4;
constexpr int kRowPaddingH = 6;

}  // namespace

// Indexes held from before this call are invalid afterwards, so callers must fetch them anew.
void DropdownListModel::setItems(std::vector<DropdownItem> items)
{
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

int DropdownListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(items_.size());
}

Qt::ItemFlags DropdownListModel::flags(const QModelIndex& index) const
{
    // Not user-checkable: the check box ignores clicks, the row as a whole handles them.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

QVariant DropdownListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(items_.size())) {
        return {};
    }
    const DropdownItem& item = items_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return item.value;
        case Qt::CheckStateRole:
            // An empty optional returns no check state, so no box is drawn; a stored false still
            // draws an unchecked box.
            if (item.checked) {
                return *item.checked ? Qt::Checked : Qt::Unchecked;
            }
            return {};
        case Qt::FontRole: {
            // The strike-out goes on a copy, so one struck item does not affect the others.
            QFont f = font_;
            f.setStrikeOut(item.struck);
            return f;
        }
        case Qt::ForegroundRole:
            if (item.color) {
                return *item.color;
            }
            return {};
        default:
            return {};
    }
}

DropdownItemDelegate::DropdownItemDelegate(int minRowHeight, QListView* view)
    : QStyledItemDelegate(view), minRowHeight_(minRowHeight), view_(view)
{
}

void DropdownItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call fills the option from the model and must run first. Wrapping is then forced
    // here, so rowHeight(), whose option is not prepared by the view, measures the text the way
    // paint() draws it.
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideNone;
    // No selection or hover look: the check box and the colour say what is chosen.
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
}

int DropdownItemDelegate::rowHeight(const QModelIndex& index, int width) const
{
    QStyleOptionViewItem opt;
    if (view_) {
        opt.initFrom(view_->viewport());
    }
    // The width is reduced by the inset paint() uses: 200 becomes 188. The minimum of 1 keeps the
    // rectangle valid in a very narrow list.
    opt.rect = QRect(0, 0, std::max(1, width - 2 * kRowPaddingH), minRowHeight_);
    initStyleOption(&opt, index);
    const QWidget* w = view_ ? view_.data() : nullptr;
    const QStyle* style = w ? w->style() : QApplication::style();
    const QSize s = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), w);
    // With a minimum of 25, a content height of 18 gives 22 and is raised to 25, while 40 gives
    // 44.
    return std::max(minRowHeight_, s.height() + kRowPaddingV);
}

QSize DropdownItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int width = option.rect.width();
    if (view_) {
        // The viewport's width decides where text wraps, so it takes precedence over the option's
        // rectangle.
        width = view_->viewport()->width();
    }
    return QSize(width, rowHeight(index, width));
}

void DropdownItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem inset = option;
    // This inset must stay equal to the one in rowHeight(), or text could wrap into more lines
    // than the row has room for.
    inset.rect = option.rect.adjusted(kRowPaddingH, 0, -kRowPaddingH, 0);
    QStyledItemDelegate::paint(painter, inset, index);
}

DropdownListView::DropdownListView(QWidget* parent)
    : QListView(parent), model_(new DropdownListModel(this)), delegate_(new DropdownItemDelegate(25, this))
{
    setObjectName(QStringLiteral("dropdownListView"));
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    // Rows differ in height once texts wrap, so the view must measure each one instead of reusing
    // a single size.
    setUniformItemSizes(false);
    // A new width changes the wrapping, so the rows are laid out again on resize.
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (leftPress_ && index.isValid() && index.row() < int(model_->items().size())) {
            // A copy: the receiver may reset the model.
            const QString value = model_->items()[std::size_t(index.row())].value;
            emit valueActivated(value);
        }
    });
}

}  // namespace sondrix::ui

namespace sondrix::ui {

void DropdownListView::mousePressEvent(QMouseEvent* event)
{
    // clicked() does not tell which button was used, so the press records it for the handler
    // connected in the constructor.
    leftPress_ = event->button() == Qt::LeftButton;
    QListView::mousePressEvent(event);
    // Accepted after the base handler, which may have ignored the press, so that it does not
    // travel on to the parent.
    event->accept();
}

}  // namespace sondrix::ui
