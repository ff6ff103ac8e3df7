#pragma once
// The colour bar beside a heat map: the gradient of the colour stops with their rings, the value histogram
// with the two limit handles, the values at the colour limits and the value label; dragging stops, limits
// and the band between them, the wheel on the histogram, and the colour-map menu on a secondary press.
// THREADING: main thread only.
#include <functional>

#include <QGradientStops>
#include <QWidget>

#include "plotmodel/plot_state.h"

class QLabel;
class QMenu;
class QMouseEvent;
class QPainter;

namespace sondrix::plotlib {

class CBarData;
class LogToggleButton;

// The stops as gradient stops; a stop at the position of the one before moves up a hair, so that the gradient
// keeps both colours instead of replacing one.
QGradientStops gradientStops(const std::vector<plotmodel::ColorStop>& sorted, bool reversed = false);

int significantDigits(double a, double b);
QString renderLinearValue(int digits, double x);
QString renderLogValue(int digits, double x);

// The colour-map choice: seven gradient rows of 20 pixels under an 8-pixel margin.
class ColorMapMenu : public QWidget {
    Q_OBJECT
public:
    explicit ColorMapMenu(CBarData& model, QWidget* parent = nullptr);
    static int rowAt(double y);
    int hoveredRow() const { return hoveredRow_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CBarData& model_;
    int hoveredRow_ = -1;
};

// The painted bar area and its gestures.
class ColorBarArea : public QWidget {
    Q_OBJECT
public:
    explicit ColorBarArea(CBarData& model, QWidget* parent = nullptr);

    int hoveredColorHandle() const { return hoveredColorHandle_; }
    int hoveredLimitHandle() const { return hoveredLimitHandle_; }
    bool overLimitRegion() const { return overLimitRegion_; }
    ColorMapMenu* menu() const { return menu_; }
    QMenu* contextMenu() const { return contextMenu_; }
    void closeMenu();

    // The hover rules, for a local position.
    void hoverAt(QPointF p);

signals:
    void edited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Trackpad pinches over the histogram.
    bool event(QEvent* event) override;

private:
    double drawHeight() const { return height() - 15.0; }
    void panZoomStart();
    // `scale` is the gesture's scale since its start; the zoom takes its change since the last update.
    void panZoomUpdate(QPointF p, double scale);
    void zoomHistogram(double factor, double y);
    void openMenu(double globalY);
    // A secondary press: removes the stop under the pointer, or opens the colour-map menu or the limits' menu.
    // True when a menu opened.
    bool pressSecondary(QMouseEvent* event);
    bool hasRange() const;
    // The parts of paintEvent, for a bar `h` high between the end labels; `lo` and `hi` are the limit
    // handles' positions (0 at the bottom, 1 at the top).
    void paintOffsetText(QPainter& painter, double h) const;
    void paintBar(QPainter& painter, double fullHeight, double h) const;
    void paintLimitTies(QPainter& painter, double fullHeight, double h, double lo, double hi, bool dark) const;
    void paintLimitsAndHistogram(QPainter& painter, double h, double lo, double hi, bool dark) const;

    CBarData& model_;
    int hoveredColorHandle_ = -1;
    int hoveredLimitHandle_ = -1;
    bool overLimitRegion_ = false;
    bool draggingColorHandle_ = false;
    bool draggingLimitHandle_ = false;
    bool draggingLimitRegion_ = false;
    int pointersDown_ = 0;
    double lastPanZoomScale_ = 1.0;
    double gestureScale_ = 1.0;
    double lastY_ = 0;
    ColorMapMenu* menu_ = nullptr;
    QMenu* contextMenu_ = nullptr;
};

class ColorBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorBarWidget(CBarData& model, QWidget* parent = nullptr);
    // With the "log" toggle of the colour scale in the top-right corner, reading upwards; onLogToggled gets the
    // negated flag.
    ColorBarWidget(CBarData& model, bool logFlag, std::function<void(bool)> onLogToggled, QWidget* parent = nullptr);

    ColorBarArea* area() const { return area_; }
    LogToggleButton* logButton() const { return logButton_; }
    QString upperText() const;
    QString lowerText() const;
    // Takes the model's values afresh.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CBarData& model_;
    ColorBarArea* area_;
    LogToggleButton* logButton_;
    QLabel* upper_;
    QLabel* lower_;
    QString unit_;
};

}  // namespace sondrix::plotlib
