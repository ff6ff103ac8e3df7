#pragma once
// An info button that shows an explanation in a panel above the whole window; a click outside the panel
// closes it, clicks on the panel (to select and copy text) do not.
// THREADING: main thread only (a widget).
#include <QPointer>
#include <QString>
#include <QToolButton>

namespace sondrix::ui {

class InfoButtonWithOverlay : public QToolButton {
    Q_OBJECT
public:
    explicit InfoButtonWithOverlay(const QString& explanation, QWidget* parent = nullptr);
    ~InfoButtonWithOverlay() override;

    const QString& explanation() const { return explanation_; }
    bool isShown() const { return shown_; }
    // The transparent layer over the window while the explanation is shown, else null.
    QWidget* overlay() const { return overlay_; }
    // The panel in the overlay's centre, else null.
    QWidget* overlayPanel() const;

    static constexpr int kPanelMaxWidth = 500;
    static constexpr int kPanelMaxHeight = 400;

public slots:
    void showOverlay();
    void removeOverlay();

private:
    QWidget* createOverlayEntry();

    QString explanation_;
    QPointer<QWidget> overlay_;
    bool shown_ = false;
};

}  // namespace sondrix::ui
