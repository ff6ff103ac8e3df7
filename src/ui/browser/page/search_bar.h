#pragma once
// The search control at the top of the browser panel: the dataset search field, whose text reaches the query
// selection 300 ms after the last keystroke, and the attribute panel opened from its tune button.
// THREADING: main thread only (widgets and a main-thread timer).
#include <QPointer>
#include <QWidget>

#include "core/delay_timer.h"
#include "ui/widgets/app_services.h"

class QLineEdit;
class QToolButton;

namespace sondrix::ui {
class FloatingPanel;
}

namespace sondrix::ui::browserpage {

class AttributeSelectionWidget;

// The attribute panel's header text and open flag, shared by the search bar and the chip panel.
class PanelSearchState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& text() const { return text_; }
    void setText(const QString& text);
    bool isOpen() const { return open_; }
    void setOpen(bool open);

signals:
    void textChanged();
    void openChanged();

private:
    QString text_;
    bool open_ = false;
};

class SearchBarApp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;

    // The text goes into the query selection of `services`; the chip panel asks its server for the attribute
    // values.
    explicit SearchBarApp(const AppServices& services, QWidget* parent = nullptr);
    // A write still pending happens when its timer would have fired, with the text typed last.
    ~SearchBarApp() override;

    QLineEdit* searchField() const { return field_; }
    QToolButton* tuneButton() const { return tune_; }
    QLineEdit* panelSearchField() const { return panelField_; }
    PanelSearchState& panelState() { return panelState_; }
    AttributeSelectionWidget* chipPanel() const { return chips_; }
    bool isWritePending() const { return debounce_.isActive(); }

    void openPanel();
    void closePanel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void writeSearch();
    void placePanel();

    AppServices services_;
    PanelSearchState panelState_;
    QLineEdit* field_ = nullptr;
    QToolButton* tune_ = nullptr;
    QLineEdit* panelField_ = nullptr;
    QPointer<FloatingPanel> panel_;
    QPointer<AttributeSelectionWidget> chips_;
    core::DelayTimer debounce_;
};

}  // namespace sondrix::ui::browserpage
