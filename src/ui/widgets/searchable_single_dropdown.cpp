#include "ui/widgets/searchable_single_dropdown.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/widgets/dropdown_row.h"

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
    return QColor(0x21, 0x96, 0xF3);
}

QStringList SearchableSingleDropdown::filteredOptions() const
{
    const QString needle = searchText().toLower();
    QStringList out;
    for (const QString& option : options()) {
        if (option.toLower().contains(needle)) {
            out.append(option);
        }
    }
    return out;
}

void SearchableSingleDropdown::fillList(const QStringList& visible, QVBoxLayout* rows, QVBoxLayout*)
{
    for (const QString& value : visible) {
        auto* row = new DropdownRow(value, kRowMinHeight, kTextPixelSize);
        if (selectedValue_ && *selectedValue_ == value) {
            QPalette pal = row->label()->palette();
            pal.setColor(QPalette::WindowText, selectedColor());
            row->label()->setPalette(pal);
        }
        connect(row, &DropdownRow::activated, this, &SearchableSingleDropdown::selectItem);
        rows->addWidget(row);
    }
}

void SearchableSingleDropdown::selectItem(const QString& value)
{
    selectedValue_ = value;
    // setText does not change the search text: only typing does.
    field()->setText(value);
    QPointer<SearchableSingleDropdown> self(this);
    if (onChange_) {
        auto cb = onChange_;
        cb(value);
    }
    if (self) {
        hideOverlay();
    }
}

}  // namespace sondrix::ui
