#pragma once
// A text field with a floating list of options that typing filters; choosing one closes the list.
// THREADING: main thread only (a widget).
#include <functional>
#include <optional>

#include "ui/widgets/searchable_dropdown_base.h"

namespace sondrix::ui {

class SearchableSingleDropdown : public SearchableDropdownBase {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QString& value)>;

    SearchableSingleDropdown(QStringList options, ChangeCallback onChange, double maxListHeight,
                             const QString& hintText, std::function<void()> onClose, QWidget* parent = nullptr);

    QStringList filteredOptions() const override;
    const std::optional<QString>& selectedValue() const { return selectedValue_; }

    // Makes the value the selected one, shows it in the field, reports it and closes the list.
    void selectItem(const QString& value);

    // Colour of the selected value's text in the list.
    static QColor selectedColor();

protected:
    std::vector<DropdownItem> decorate(const QStringList& visible) const override;
    void onItemActivated(const QString& value) override { selectItem(value); }

private:
    ChangeCallback onChange_;
    std::optional<QString> selectedValue_;
};

}  // namespace sondrix::ui
