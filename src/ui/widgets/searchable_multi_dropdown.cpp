/*
 * Keeps an ordered list of selected values and turns the search text into the values to show.
 * Filtering joins the matching options with selected values that are no longer offered, and both
 * the footer label and the bulk toggle work from that result. A row click or the footer button
 * edits the selection, redraws the list and passes a copy of the selection to the callback. The
 * callback may delete the control, so neither path touches a member after it without a check.
 */
#include "ui/widgets/searchable_multi_dropdown.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace sondrix::ui {

// Without an initial selection nothing is selected. Initial values missing from the options are
// kept, and setting them does not call onChange.
SearchableMultiDropdown::SearchableMultiDropdown(QStringList options, ChangeCallback onChange, double maxListHeight,
                                                 const QString& hintText, std::function<void()> onClose,
                                                 std::optional<QStringList> initialSelection, QWidget* parent)
    : SearchableDropdownBase(std::move(options), maxListHeight, hintText, std::move(onClose), parent),
      onChange_(std::move(onChange)),
      selectedItems_(initialSelection.value_or(QStringList()))
{
}

QStringList SearchableMultiDropdown::filteredOptions() const
{
    const QString needle = searchText().toLower();
    QStringList out;
    for (const QString& option : options()) {
        if (option.toLower().contains(needle)) {
            out.append(option);
        }
    }
    const QSet<QString> offered(options().begin(), options().end());
    for (const QString& selected : selectedItems_) {
        if (!offered.contains(selected) && selected.toLower().contains(needle)) {
            out.append(selected);
        }
    }
    return out;
}

bool SearchableMultiDropdown::areAllVisibleSelected() const
{
    const QSet<QString> selected(selectedItems_.begin(), selectedItems_.end());
    const QStringList visible = filteredOptions();
    return std::all_of(visible.begin(), visible.end(), [&](const QString& v) { return selected.contains(v); });
}

void SearchableMultiDropdown::reportChange()
{
    if (onChange_) {
        // A copy: the callback may replace or delete this control.
        auto cb = onChange_;
        // The callback receives a reference, so it must not point into selectedItems_, which dies
        // with the control and changes if the callback toggles something.
        const QStringList selection = selectedItems_;
        cb(selection);
    }
}

// A value that was not there to remove is appended, so toggling A twice in [A, B] gives [B] and
// then [B, A].
void SearchableMultiDropdown::toggleItem(const QString& value)
{
    if (!selectedItems_.removeOne(value)) {
        selectedItems_.append(value);
    }
    // The report comes before the redraw here, so the pointer tells whether the control outlived
    // the callback.
    QPointer<SearchableMultiDropdown> self(this);
    reportChange();
    if (self) {
        rebuildList();
    }
}

// Acts on the filtered values only; selected values hidden by the search stay selected. With "a"
// typed, options Alpha and Beta and the selection [Alpha, Gamma], Beta is added first; the next
// call removes all three.
void SearchableMultiDropdown::toggleAllVisible()
{
    const QStringList visible = filteredOptions();
    if (areAllVisibleSelected()) {
        const QSet<QString> drop(visible.begin(), visible.end());
        selectedItems_.removeIf([&](const QString& v) { return drop.contains(v); });
    } else {
        QSet<QString> selected(selectedItems_.begin(), selectedItems_.end());
        for (const QString& v : visible) {
            if (!selected.contains(v)) {
                selectedItems_.append(v);
                // Keeping the set in step adds an option that is listed twice only once.
                selected.insert(v);
            }
        }
    }
    rebuildList();
    reportChange();
}

std::vector<DropdownItem> SearchableMultiDropdown::decorate(const QStringList& visible) const
{
    const QSet<QString> offered(options().begin(), options().end());
    const QSet<QString> selected(selectedItems_.begin(), selectedItems_.end());
    std::vector<DropdownItem> items;
    items.reserve(std::size_t(visible.size()));
    for (const QString& value : visible) {
        // Struck through: selected earlier but no longer offered.
        items.push_back(DropdownItem{value, selected.contains(value), !offered.contains(value), std::nullopt});
    }
    return items;
}

void SearchableMultiDropdown::addFooter(QVBoxLayout* panelLayout)
{
    footer_ = new QWidget;
    auto* column = new QVBoxLayout(footer_);
    column->setContentsMargins(4, 0, 4, 3);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    toggleAllButton_ = new QPushButton;
    toggleAllButton_->setObjectName(QStringLiteral("toggleAllButton"));
    toggleAllButton_->setFlat(true);
    toggleAllButton_->setCursor(Qt::PointingHandCursor);
    connect(toggleAllButton_, &QPushButton::clicked, this, &SearchableMultiDropdown::toggleAllVisible);
    row->addWidget(toggleAllButton_);
    column->addLayout(row);
    panelLayout->addWidget(footer_);
}

void SearchableMultiDropdown::updateFooter(bool anyVisible)
{
    // Checking the footer covers the button too, which is its child.
    if (!footer_) {
        return;
    }
    footer_->setVisible(anyVisible);
    toggleAllButton_->setText(areAllVisibleSelected() ? QStringLiteral("Deselect All Matches")
                                                      : QStringLiteral("Select All Matches"));
}

void SearchableMultiDropdown::onFirstShown()
{
    SearchableDropdownBase::onFirstShown();
    showOverlay();
}

}  // namespace sondrix::ui
