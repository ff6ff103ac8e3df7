/*
 * Filters the options by the typed text and holds at most one selected value, which is marked in
 * the list by its colour. Activating a row goes through selectItem, which stores the value, writes
 * it to the field, runs the callback and then closes the list.
 */
#include "ui/widgets/searchable_single_dropdown.h"
#include "ui/widgets/theme_roles.h"

#include <QLineEdit>
#include <QPointer>

namespace sondrix::ui {

SearchableSingleDropdown::SearchableSingleDropdown(QStringList options, ChangeCallback onChange, double maxListHeight,
                                                   const QString& hintText, std::function<void()> onClose,
                                                   QWidget* parent)
    : SearchableDropdownBase(std::move(options), maxListHeight, hintText, std::move(onClose), parent),
      onChange_(std::move(onChange))
{
}

QColor SearchableSingleDropdown::selectedColor()
{
    return roleColor(ColorRole::link);
}

QStringList SearchableSingleDropdown::filteredOptions() const
{
    // Both sides are lowercased, so case does not matter; an empty search text matches every
    // option.
    const QString needle = searchText().toLower();
    QStringList out;
    for (const QString& option : options()) {
        if (option.toLower().contains(needle)) {
            out.append(option);
        }
    }
    return out;
}

std::vector<DropdownItem> SearchableSingleDropdown::decorate(const QStringList& visible) const
{
    std::vector<DropdownItem> items;
    items.reserve(std::size_t(visible.size()));
    for (const QString& value : visible) {
        DropdownItem item{value, std::nullopt, false, std::nullopt};
        // Compared by text, so an option that is listed twice is coloured in both rows.
        if (selectedValue_ && *selectedValue_ == value) {
            item.color = selectedColor();
        }
        items.push_back(std::move(item));
    }
    return items;
}

void SearchableSingleDropdown::selectItem(const QString& value)
{
    selectedValue_ = value;
    // setText does not change the search text: only typing does.
    field()->setText(value);
    QPointer<SearchableSingleDropdown> self(this);
    if (onChange_) {
        // The copy keeps the function alive while it runs, even if the callback deletes this
        // control and onChange_ with it.
        auto cb = onChange_;
        cb(value);
    }
    if (self) {
        hideOverlay();
    }
}

}  // namespace sondrix::ui
