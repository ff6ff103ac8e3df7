#pragma once
// The raised panel behind floating lists and overlays: rounded corners, a border, a painted shadow.
// THREADING: main thread only (a widget).
#include <QColor>
#include <QWidget>

namespace sondrix::ui {

class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    // `elevation` sets the depth of the shadow; the panel keeps that much margin for it at the sides
    // and bottom, so its contents rectangle is what callers should size.
    FloatingPanel(int elevation, int radius, QWidget* parent = nullptr);

    int elevation() const { return elevation_; }
    int shadowSide() const { return elevation_ / 2; }
    int shadowBottom() const { return elevation_; }
    // Background and border colour roles of the widget's palette.
    void setPanelColorRole(QPalette::ColorRole role) { backgroundRole_ = role; }
    void setBorderColorRole(QPalette::ColorRole role) { borderRole_ = role; }
    void setDrawBorder(bool draw) { drawBorder_ = draw; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Presses on the panel stay on it: they never reach the page below.
    void mousePressEvent(QMouseEvent* event) override;

private:
    int elevation_;
    int radius_;
    QPalette::ColorRole backgroundRole_ = QPalette::Base;
    QPalette::ColorRole borderRole_ = QPalette::Mid;
    bool drawBorder_ = true;
};

}  // namespace sondrix::ui
