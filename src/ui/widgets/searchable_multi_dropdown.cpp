#include "ui/widgets/searchable_multi_dropdown.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "ui/widgets/dropdown_row.h"

namespace sondrix::ui {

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
        const QStringList selection = selectedItems_;
        cb(selection);
    }
}

void SearchableMultiDropdown::toggleItem(const QString& value)
{
    if (!selectedItems_.removeOne(value)) {
        selectedItems_.append(value);
    }
    QPointer<SearchableMultiDropdown> self(this);
    reportChange();
    if (self) {
        rebuildList();
    }
}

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
                selected.insert(v);
            }
        }
    }
    rebuildList();
    reportChange();
}

void SearchableMultiDropdown::fillList(const QStringList& visible, QVBoxLayout* rows, QVBoxLayout* panel)
{
    const QSet<QString> offered(options().begin(), options().end());
    const QSet<QString> selected(selectedItems_.begin(), selectedItems_.end());
    for (const QString& value : visible) {
        auto* row = new DropdownRow(value, kRowMinHeight, kTextPixelSize);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("rowCheck"));
        box->setChecked(selected.contains(value));
        row->setLeading(box);
        if (!offered.contains(value)) {
            // Selected earlier but no longer offered.
            QFont f = row->label()->font();
            f.setStrikeOut(true);
            row->label()->setFont(f);
        }
        connect(row, &DropdownRow::activated, this, &SearchableMultiDropdown::toggleItem);
        rows->addWidget(row);
    }

    auto* buttonRow = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(4, 0, 4, 0);
    buttonLayout->addStretch(1);
    auto* button = new QPushButton(areAllVisibleSelected() ? QStringLiteral("Deselect All Matches")
                                                           : QStringLiteral("Select All Matches"));
    button->setObjectName(QStringLiteral("toggleAllButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The rebuild this triggers deletes the button later, never inside its own click.
    connect(button, &QPushButton::clicked, this, &SearchableMultiDropdown::toggleAllVisible);
    buttonLayout->addWidget(button);
    panel->addWidget(buttonRow);
    panel->addSpacing(3);
}

void SearchableMultiDropdown::onFirstShown()
{
    SearchableDropdownBase::onFirstShown();
    showOverlay();
}

}  // namespace sondrix::ui
