#pragma once
// What the single and the multi searchable drop-down share: the search field, the floating list below it
// (a child of the window, following the field), opening on focus and closing after a click elsewhere.
// THREADING: main thread only (widgets and a main-thread timer).
#include <functional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "core/delay_timer.h"
#include "ui/widgets/dropdown_list.h"
#include "ui/widgets/floating_panel.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace sondrix::ui {

class SearchableDropdownBase : public QWidget {
    Q_OBJECT
public:
    ~SearchableDropdownBase() override;

    // Options whose lower-cased text contains the lower-cased search text, as the list shows them.
    virtual QStringList filteredOptions() const = 0;

    const QStringList& options() const { return options_; }
    // New options from the caller (for example once a key's values have loaded); the open list follows.
    void setOptions(const QStringList& options);
    const QString& searchText() const { return searchText_; }
    bool isListOpen() const { return !panel_.isNull(); }
    QLineEdit* field() const { return field_; }
    // The floating list while it is open, else null.
    QWidget* listPanel() const { return panel_; }
    // The rows while the list is open and something is visible, else null.
    DropdownListView* listView() const;

    // Delay between a click outside the list and the check whether the field still has the focus.
    static constexpr int kOutsideClickDelayMs = 200;
    static constexpr int kRowMinHeight = 25;
    static constexpr int kTextPixelSize = 14;

protected:
    SearchableDropdownBase(QStringList options, double maxListHeight, const QString& hintText,
                           std::function<void()> onClose, QWidget* parent);

    void showOverlay();
    void hideOverlay();
    // Refreshes the open list from filteredOptions(); nothing while closed.
    void rebuildList();

    // How each visible value is shown.
    virtual std::vector<DropdownItem> decorate(const QStringList& visible) const = 0;
    virtual void onItemActivated(const QString& value) = 0;
    // Widgets below the rows (built once per opening) and their refresh; none by default.
    virtual void addFooter(QVBoxLayout* panelLayout);
    virtual void updateFooter(bool anyVisible);
    // Called once, right after the control is first shown.
    virtual void onFirstShown();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onOutsidePress(bool onField);
    void onOutsideDelayElapsed();
    void updateOverlayGeometry();
    void watchAncestors(bool watch);
    int preferredBodyHeight(int contentWidth, int limit) const;

    QStringList options_;
    double maxListHeight_;
    std::function<void()> onClose_;
    QString searchText_;
    QLineEdit* field_ = nullptr;
    QPointer<FloatingPanel> panel_;
    QPointer<QLabel> emptyNote_;
    QPointer<QWidget> gap_;
    QPointer<DropdownListView> view_;
    QList<QPointer<QWidget>> watched_;
    core::DelayTimer outsideTimer_;
    bool lastPressOnField_ = false;
    bool shownOnce_ = false;
    bool appFilterInstalled_ = false;
};

}  // namespace sondrix::ui
