#pragma once
// A text field with a floating list of check rows that typing filters; any number of values can be
// selected, also all visible ones at once. The list stays open while the user picks.
// THREADING: main thread only (a widget).
#include <functional>
#include <optional>

#include <QPointer>

#include "ui/widgets/searchable_dropdown_base.h"

class QPushButton;

namespace sondrix::ui {

class SearchableMultiDropdown : public SearchableDropdownBase {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QStringList& selection)>;

    // The initial selection is copied: changes reach the caller only through `onChange`.
    SearchableMultiDropdown(QStringList options, ChangeCallback onChange, double maxListHeight, const QString& hintText,
                            std::function<void()> onClose, std::optional<QStringList> initialSelection = std::nullopt,
                            QWidget* parent = nullptr);

    // The matching options in option order, then the matching selected values that are no longer offered,
    // in selection order.
    QStringList filteredOptions() const override;
    const QStringList& selectedItems() const { return selectedItems_; }

    void toggleItem(const QString& value);
    void toggleAllVisible();
    // True when every visible value is selected (also when none is visible).
    bool areAllVisibleSelected() const;

protected:
    std::vector<DropdownItem> decorate(const QStringList& visible) const override;
    void onItemActivated(const QString& value) override { toggleItem(value); }
    void addFooter(QVBoxLayout* panelLayout) override;
    void updateFooter(bool anyVisible) override;
    void onFirstShown() override;

private:
    void reportChange();

    ChangeCallback onChange_;
    QStringList selectedItems_;
    QPointer<QWidget> footer_;
    QPointer<QPushButton> toggleAllButton_;
};

}  // namespace sondrix::ui
