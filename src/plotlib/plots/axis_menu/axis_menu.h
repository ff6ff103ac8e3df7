#pragma once
// The side panel of a plot host that gives each dimension of the plot a role (x axis, y axis, averaged or
// sliced; in histogram or correlation mode included or shown, averaged or sliced), with a slider for a
// sliced dimension's index and a range slider for an averaged one's range. It keeps nothing: every change
// goes to the plot's model (whose setters send the new state to the engine), then the host rebuilds, and the
// panel shows the model's state again. A refresh that keeps every dimension's role and length updates the
// sliders in place, so a drag survives the rebuild it causes.
// THREADING: main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <QToolButton>
#include <QWidget>

#include "plotmodel/axis_labels.h"
#include "plotmodel/plot_data.h"

class QLabel;
class QLayout;
class QSlider;
class QVBoxLayout;

namespace sondrix::plotlib {

class PlotSource;
class RangeSlider;

// A 32 x 32 button with the 14-pixel icon of one role; highlighted when it is the dimension's current role.
class AxisSelectionButton : public QToolButton {
    Q_OBJECT
public:
    AxisSelectionButton(plotmodel::AxisSelectionType role, bool current, bool enabled, QWidget* parent = nullptr);
    plotmodel::AxisSelectionType role() const { return role_; }
    bool isCurrent() const { return current_; }

    // The colours it paints with now, by theme, role, state and pointer.
    struct Look {
        QColor icon;
        QColor fill;
        QColor border;
    };
    Look look() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    plotmodel::AxisSelectionType role_;
    bool current_;
};

class AxisMenu;

// One dimension: its four role buttons and label, and below them its slider (or a divider).
class AxisMenuItem : public QWidget {
    Q_OBJECT
public:
    AxisMenuItem(AxisMenu& menu, const plotmodel::AxisWidgetData& widgetData, std::size_t row,
                 QWidget* parent = nullptr);

    // Null when the dimension has no button for the role in the current mode.
    AxisSelectionButton* button(plotmodel::AxisSelectionType role) const;
    QSlider* sliceSlider() const { return slice_; }
    RangeSlider* averageSlider() const { return average_; }
    QString label() const;
    // The value texts over the slider: the slice value, or the first and last averaged value.
    QString sliderText() const;
    // Takes new indexes and labels of the same role and length (no signals).
    void takeItem(const plotmodel::AxisWidgetDataItem& item);
    // What decides whether an item can be updated in place.
    static bool sameShape(const plotmodel::AxisWidgetDataItem& a, const plotmodel::AxisWidgetDataItem& b);

private:
    // The role buttons beside the dimension's label.
    QLayout* roleRow(const plotmodel::AxisWidgetData& widgetData, std::size_t row);
    // The slider of a sliced or averaged dimension with its value texts, else a divider.
    void addRangeRow(QVBoxLayout* column, const plotmodel::AxisWidgetDataItem& item);
    AxisMenu& menu_;
    std::size_t dim_;
    std::vector<AxisSelectionButton*> buttons_;
    QLabel* label_ = nullptr;
    QLabel* textLeft_ = nullptr;
    QLabel* textRight_ = nullptr;
    QSlider* slice_ = nullptr;
    RangeSlider* average_ = nullptr;
    int selectedSlice_ = 0;
};

class AxisMenu : public QWidget {
    Q_OBJECT
public:
    // onAxisUpdate: the host's rebuild after a change.
    AxisMenu(PlotSource& source, std::function<void()> onAxisUpdate, QWidget* parent = nullptr);

    // Shows the model's current state with the coordinate values of the newest plot data.
    void refresh(const std::vector<plotmodel::AxisValues>& axisValues);
    QString graphName() const;
    const std::vector<AxisMenuItem*>& items() const { return items_; }

    // Gives dimension `dim` the role, moving the dimension that held it (the swap rules of the role logic).
    void updateAxisSelection(std::size_t dim, plotmodel::AxisSelectionType role);
    // A new slice index (role slice), or the first and last averaged index (role average).
    void updateAxisLimits(std::size_t dim, plotmodel::AxisSelectionType role, std::int64_t first, std::int64_t second);

private:
    void finish();

    PlotSource& source_;
    std::function<void()> onAxisUpdate_;
    plotmodel::AxisWidgetData data_;
    QLabel* title_;
    QVBoxLayout* itemsLayout_;
    std::vector<AxisMenuItem*> items_;
};

}  // namespace sondrix::plotlib
