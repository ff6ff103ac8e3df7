#pragma once
// A slider with two handles over whole steps 0..maximum: the start and the end of a range. Values are clamped
// into the steps and the range is never inverted: a handle pushed past the other stops on it. The mouse takes
// the nearer handle; the keyboard moves the active handle (arrows one step, Page Up/Down a tenth, Home/End to
// the ends) and Tab passes from the start handle to the end handle before it leaves the slider.
// THREADING: main thread only.
#include <QWidget>

namespace sondrix::plotlib {

// The values a range slider holds after a request: both clamped into 0..maximum, and the moved one stopped on
// the other where it would pass it. `moveStart` says which one the request moves (a plain set moves the end).
struct SliderRange {
    int start = 0;
    int end = 0;
    bool operator==(const SliderRange&) const = default;
};
SliderRange clampRange(SliderRange requested, int maximum, bool moveStart);

class RangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit RangeSlider(QWidget* parent = nullptr);

    int maximum() const { return maximum_; }
    int start() const { return range_.start; }
    int end() const { return range_.end; }
    // A maximum below 0 counts as 0; the values are clamped into the new steps (no signal).
    void setMaximum(int maximum);
    // Clamped, never inverted (an end below the start is raised to it); no signal.
    void setRange(int start, int end);
    // Which handle the keyboard moves.
    bool startActive() const { return startActive_; }

    // The centre of a step's handle, in local pixels.
    double handleX(int value) const;
    // The step nearest a local x.
    int valueAt(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After the user moved a handle to another step.
    void rangeChanged(int start, int end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void moveActive(int value);

    int maximum_ = 0;
    SliderRange range_;
    bool startActive_ = true;
    bool dragging_ = false;
};

}  // namespace sondrix::plotlib
