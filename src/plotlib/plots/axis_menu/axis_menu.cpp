/*
 * Builds the side panel in which each plot dimension gets its role, and keeps it in step with the
 * plot's model. State comes in through AxisMenu::refresh, which reads the model and either passes
 * the new data to the existing rows or replaces them. Edits go the other way: a row calls the
 * menu, the menu changes the model inside tryModelChange, and finish then calls the host. A click
 * does not restyle its own button; a new role or value text appears with the next refresh.
 */
#include "plotlib/plots/axis_menu/axis_menu.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "icons/icon_fonts.h"
#include "icons/icon_provider.h"
#include "plotlib/plot_environment/plot_source.h"
#include "plotlib/plot_environment/plot_view.h"
#include "plotlib/plots/axis_menu/axis_roles.h"
#include "plotlib/plots/axis_menu/range_slider.h"

namespace sondrix::plotlib {

using plotmodel::AxisSelectionType;
using plotmodel::AxisWidgetDataItem;
using plotmodel::SelectionMode;

namespace {

// Material palette colours of the role buttons.
const QColor kPurple100(0xE1, 0xBE, 0xE7);
const QColor kPurple300(0xBA, 0x68, 0xC8);
const QColor kPurple400(0xAB, 0x47, 0xBC);
const QColor kPurple700(0x7B, 0x1F, 0xA2);
const QColor kGrey50(0xFA, 0xFA, 0xFA);
const QColor kGrey300(0xE0, 0xE0, 0xE0);
const QColor kGrey500(0x9E, 0x9E, 0x9E);
const QColor kGrey600(0x75, 0x75, 0x75);
const QColor kGrey700(0x61, 0x61, 0x61);
const QColor kGrey800(0x42, 0x42, 0x42);

// A thin line across the panel, indented on both sides.
class Divider : public QWidget {
public:
    // The height is the room taken in the layout, not the thickness of the line: Divider(20, 0.5,
    // 10, 10, this) takes 20 pixels and draws a half-pixel line at y = 10, from x = 10 to 10
    // pixels before the right edge.
    Divider(int height, double thickness, int indentLeft, int indentRight, QWidget* parent)
        : QWidget(parent), thickness_(thickness), left_(indentLeft), right_(indentRight)
    {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor c = palette().color(QPalette::WindowText);
        c.setAlphaF(0.25F);
        painter.setPen(QPen(c, thickness_));
        const double y = height() / 2.0;
        painter.drawLine(QPointF(left_, y), QPointF(width() - right_, y));
    }

private:
    double thickness_;
    int left_;
    int right_;
};

// A focused slider keeps the keys that move it, also where its window binds them to shortcuts.
class SliderKeys : public QObject {
public:
    using QObject::QObject;

protected:
    // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
    // Accepting it makes the key arrive as an ordinary key press, so the slider moves instead of
    // the shortcut running.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Arrow keys can carry the keypad modifier, which makes no difference here. With Ctrl,
            // Shift or Alt held the key is not claimed, so a shortcut such as Ctrl+Left still
            // works.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            switch (key->key()) {
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_Home:
                case Qt::Key_End:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                    if (modifiers == Qt::NoModifier) {
                        event->accept();
                        return true;
                    }
                    break;
                default:
                    break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

icons::IconGlyph roleGlyph(AxisSelectionType role)
{
    switch (role) {
        case AxisSelectionType::xAxis:
            return icons::mdiGlyph(0xF0B05);
        case AxisSelectionType::yAxis:
            return icons::mdiGlyph(0xF0B06);
        case AxisSelectionType::include:
            return icons::mdiGlyph(0xF0AF6);
        case AxisSelectionType::show:
            return icons::mdiGlyph(0xF0B00);
        case AxisSelectionType::slice:
            return icons::materialGlyph(QStringLiteral("linear_scale"));
        case AxisSelectionType::average:
            return icons::materialGlyph(QStringLiteral("functions"));
        case AxisSelectionType::notApplicable:
            break;
    }
    return icons::materialGlyph(QStringLiteral("question_mark"));
}

QString roleName(AxisSelectionType role)
{
    switch (role) {
        case AxisSelectionType::xAxis:
            return QStringLiteral("x axis");
        case AxisSelectionType::yAxis:
            return QStringLiteral("y axis");
        case AxisSelectionType::include:
            return QStringLiteral("include");
        case AxisSelectionType::show:
            return QStringLiteral("show");
        case AxisSelectionType::slice:
            return QStringLiteral("slice");
        case AxisSelectionType::average:
            return QStringLiteral("average");
        case AxisSelectionType::notApplicable:
            break;
    }
    return {};
}

// Filled by position in buttonColors, so the order of the fields decides which colour goes where;
// swapping two of them still compiles but paints the wrong colours.
struct ButtonColors {
    QColor icon;
    QColor background;
    QColor border;
    QColor focus;
    QColor hover;
};

// Disabled is tested first and wins over both the current role and the theme.
ButtonColors buttonColors(bool current, bool enabled, bool dark)
{
    if (!enabled) {
        return {kGrey500, kGrey300, kGrey300, kGrey300, kGrey300};
    }
    if (current) {
        return dark ? ButtonColors{kGrey50, kPurple400, kPurple400, Qt::white, kPurple300}
                    : ButtonColors{Qt::white, kPurple400, kPurple700, kPurple100, kPurple400};
    }
    return dark ? ButtonColors{kGrey50, kGrey800, kGrey800, kGrey700, kGrey600}
                : ButtonColors{kGrey800, Qt::white, kGrey500, kGrey50, kGrey50};
}

QLabel* smallText(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    return label;
}

}  // namespace

namespace {

// The role glyphs draw a small figure in the middle of a large em: scaled so that the figure itself, not its
// em, fills the icon box (the larger side), it reads at 14 pixels.
void paintGlyphFitted(QPainter& painter, const QRectF& box, icons::IconGlyph glyph, const QColor& color)
{
    const icons::IconFonts& fonts = icons::IconFonts::instance();
    if (!fonts.isLoaded(glyph.font) || glyph.codePoint == 0 || box.isEmpty()) {
        return;
    }
    // The mdi code points used by roleGlyph lie above 0xFFFF and do not fit into one QChar;
    // fromUcs4 makes the surrogate pair.
    const char32_t codePoint = glyph.codePoint;
    QPainterPath path;
    path.addText(0, 0, fonts.font(glyph.font, 100), QString::fromUcs4(&codePoint, 1));
    const QRectF ink = path.boundingRect();
    // An outline without width or height would make the scale below divide by zero.
    if (ink.isEmpty()) {
        return;
    }
    // The smaller ratio keeps the proportions and the whole figure inside the box: ink of 50 x 25
    // in a 14 x 14 box gives min(0.28, 0.56) = 0.28 and is drawn 14 x 7. The font size of 100
    // above cancels out here.
    const double scale = std::min(box.width() / ink.width(), box.height() / ink.height());
    painter.save();
    // These calls act on a point in reverse order: the centre of the ink goes to the origin, is
    // scaled there, and then moves to the centre of the box.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-ink.center());
    painter.fillPath(path, color);
    painter.restore();
}

}  // namespace

AxisSelectionButton::AxisSelectionButton(AxisSelectionType role, bool current, bool enabled, QWidget* parent)
    : QToolButton(parent), role_(role), current_(current)
{
    setObjectName(QStringLiteral("axisRole"));
    setFixedSize(32, 32);
    setIconSize(QSize(14, 14));
    setToolTip(roleName(role));
    setEnabled(enabled);
    // Makes Qt repaint when the pointer enters or leaves, so that the hover fill chosen in look()
    // appears and goes in time.
    setAttribute(Qt::WA_Hover);
}

AxisSelectionButton::Look AxisSelectionButton::look() const
{
    // Read at paint time: the look follows a theme switch. The text colour tells the theme; the panel's own
    // background is a faint tint that says nothing about it.
    const bool dark = palette().color(QPalette::WindowText).lightness() > 128;
    const ButtonColors c = buttonColors(current_, isEnabled(), dark);
    QColor fill = c.background;
    // The pointer wins over keyboard focus, and a disabled button reacts to neither.
    if (isEnabled() && underMouse()) {
        fill = c.hover;
    } else if (isEnabled() && hasFocus() && !current_) {
        fill = c.focus;
    }
    return {c.icon, fill, c.border};
}

void AxisSelectionButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look l = look();
    painter.setPen(QPen(l.border, 1));
    painter.setBrush(isDown() ? l.border : l.fill);
    // A 1-pixel pen is centred on its path. Moved half a pixel inwards, from 0.5 to 31.5 in the
    // 32-pixel button, the straight edges cover whole pixels instead of blurring over two.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    const QSizeF box(iconSize());
    // Centred in the button: (32 - 14) / 2 = 9, so the icon box runs from 9 to 23 in both
    // directions.
    const QRectF iconRect(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    paintGlyphFitted(painter, iconRect, roleGlyph(role_), l.icon);
}

// The row number is a place in widgetData.items and must be below its size, as it is not checked
// here. dim_ is the index stored in that item, and it is what goes back to the menu with each
// edit. The menu is kept by reference and must outlive the row.
AxisMenuItem::AxisMenuItem(AxisMenu& menu, const plotmodel::AxisWidgetData& widgetData, std::size_t row,
                           QWidget* parent)
    : QWidget(parent), menu_(menu), dim_(static_cast<std::size_t>(widgetData.items[row].index))
{
    const AxisWidgetDataItem& item = widgetData.items[row];
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(4);
    column->addLayout(roleRow(widgetData, row));
    addRangeRow(column, item);
    // Comes last, because it writes into the label and the slider that the two calls above create.
    takeItem(item);
}

QLayout* AxisMenuItem::roleRow(const plotmodel::AxisWidgetData& widgetData, std::size_t row)
{
    const AxisWidgetDataItem& item = widgetData.items[row];
    std::vector<plotmodel::AxisSelection> selections;
    selections.reserve(widgetData.items.size());
    // roleButtons weighs all dimensions together. The list is in row order, so it is asked about
    // the row number and not about dim_.
    for (const auto& i : widgetData.items) {
        selections.push_back(i.axisSelection);
    }
    const RoleButtons enabled = roleButtons(selections, row);
    const bool isMode = widgetData.selectionMode == SelectionMode::isMode;
    const AxisSelectionType current = item.axisSelection.type;

    auto* top = new QHBoxLayout;
    top->setContentsMargins(10, 0, 0, 0);
    top->setSpacing(8);
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    // The upper line holds the two roles of the mode, include and show or x and y, the lower one
    // slice and average. The first role and y stay enabled, while show, slice and average depend
    // on what the other dimensions hold.
    const struct {
        AxisSelectionType role;
        bool on;
        int row;
        int col;
    } places[] = {
        {isMode ? AxisSelectionType::include : AxisSelectionType::xAxis, enabled.first, 0, 0},
        {isMode ? AxisSelectionType::show : AxisSelectionType::yAxis, isMode ? enabled.second : true, 0, 1},
        {AxisSelectionType::slice, enabled.slice, 1, 0},
        {AxisSelectionType::average, enabled.average, 1, 1},
    };
    for (const auto& p : places) {
        auto* b = new AxisSelectionButton(p.role, p.role == current, p.on, this);
        const AxisSelectionType role = p.role;
        // The role is captured as a copy, since p is gone after the loop when the click arrives.
        connect(b, &QToolButton::clicked, this, [this, b, role] {
            // The highlighted role is the dimension's already.
            if (!b->isCurrent()) {
                menu_.updateAxisSelection(dim_, role);
            }
        });
        grid->addWidget(b, p.row, p.col);
        buttons_.push_back(b);
    }
    top->addLayout(grid);
    label_ = new QLabel(item.label, this);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setWordWrap(true);
    top->addWidget(label_, 1);
    return top;
}

// A slider needs at least two values, so a dimension with a single value gets the divider even
// when it is sliced or averaged. The choice holds for the life of the row, which is why refresh
// builds a new one when the role or the number of values changes.
void AxisMenuItem::addRangeRow(QVBoxLayout* column, const plotmodel::AxisWidgetDataItem& item)
{
    const AxisSelectionType current = item.axisSelection.type;
    // The left text is made for the average slider alone; sliderText takes its presence as the
    // sign that there are two values to show.
    const auto addTextRow = [&](bool withLeft) {
        auto* texts = new QHBoxLayout;
        texts->setContentsMargins(12, 2, 12, 0);
        if (withLeft) {
            textLeft_ = smallText(this);
            texts->addWidget(textLeft_);
        }
        texts->addStretch(1);
        textRight_ = smallText(this);
        texts->addWidget(textRight_);
        column->addLayout(texts);
    };
    const bool twoValues = item.values.size() >= 2;
    if (twoValues && current == AxisSelectionType::slice) {
        addTextRow(false);
        slice_ = new QSlider(Qt::Horizontal, this);
        slice_->setObjectName(QStringLiteral("sliceSlider"));
        const SliceSliderData d = sliceSliderData(item);
        slice_->setRange(0, d.nVal - 1);
        // A page is a tenth of the axis: 100 values give 10, while 5 values give max(1, 0) = 1,
        // since a page of 0 would not move.
        slice_->setPageStep(std::max(1, d.nVal / 10));
        slice_->installEventFilter(new SliderKeys(slice_));
        // Compares with the index last taken from the model, so a move back to that value sends
        // nothing. The final 0 is ignored for a slice.
        connect(slice_, &QSlider::valueChanged, this, [this](int v) {
            if (v != selectedSlice_) {
                menu_.updateAxisLimits(dim_, AxisSelectionType::slice, v, 0);
            }
        });
        column->addWidget(slice_);
    } else if (twoValues && current == AxisSelectionType::average) {
        addTextRow(true);
        average_ = new RangeSlider(this);
        average_->setObjectName(QStringLiteral("averageSlider"));
        average_->installEventFilter(new SliderKeys(average_));
        // RangeSlider emits for user moves only, not from setRange, so no comparison with the
        // model's range is needed.
        connect(average_, &RangeSlider::rangeChanged, this,
                [this](int start, int end) { menu_.updateAxisLimits(dim_, AxisSelectionType::average, start, end); });
        column->addWidget(average_);
    } else {
        column->addWidget(new Divider(20, 0.5, 10, 10, this));
    }
}

AxisSelectionButton* AxisMenuItem::button(AxisSelectionType role) const
{
    for (AxisSelectionButton* b : buttons_) {
        if (b->role() == role) {
            return b;
        }
    }
    return nullptr;
}

QString AxisMenuItem::label() const
{
    return label_->text();
}

QString AxisMenuItem::sliderText() const
{
    if (textLeft_) {
        return textLeft_->text() + QStringLiteral(" .. ") + textRight_->text();
    }
    return textRight_ ? textRight_->text() : QString();
}

// Expects the role and the number of values the row was built with: the slice slider's range is
// not set again here, and the kind of control cannot change.
void AxisMenuItem::takeItem(const AxisWidgetDataItem& item)
{
    label_->setText(item.label);
    if (slice_) {
        const SliceSliderData d = sliceSliderData(item);
        // Stored before the slider moves, and the slider's signals are blocked, so that showing
        // the model's index is not taken for an edit by the user.
        selectedSlice_ = d.selectedValue;
        const QSignalBlocker blocker(slice_);
        slice_->setValue(d.selectedValue);
        textRight_->setText(d.label);
    }
    if (average_) {
        const AverageSliderData d = averageSliderData(item);
        // The maximum goes first because setRange clamps into it: 2..8 set while the maximum is
        // still 5 would be cut to 2..5.
        average_->setMaximum(d.nVal - 1);
        average_->setRange(d.start, d.end);
        textLeft_->setText(d.labelMin);
        textRight_->setText(d.labelMax);
    }
}

// Values, labels and the chosen index or range are left out on purpose, as takeItem can renew them
// on an existing row.
bool AxisMenuItem::sameShape(const AxisWidgetDataItem& a, const AxisWidgetDataItem& b)
{
    return a.index == b.index && a.axisSelection.type == b.axisSelection.type && a.values.size() == b.values.size();
}

// Builds an empty panel; the title text and the rows come with the first refresh. The source is
// kept by reference and must outlive the panel.
AxisMenu::AxisMenu(PlotSource& source, std::function<void()> onAxisUpdate, QWidget* parent)
    : QWidget(parent), source_(source), onAxisUpdate_(std::move(onAxisUpdate))
{
    setObjectName(QStringLiteral("axisMenu"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("graphName"));
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title_->setTextFormat(Qt::PlainText);
    title_->setContentsMargins(8, 0, 8, 0);
    QFont f = title_->font();
    f.setPixelSize(16);
    title_->setFont(f);
    column->addWidget(title_);
    column->addWidget(new Divider(10, 1, 0, 10, this));

    // Many dimensions scroll inside the panel.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    itemsLayout_ = new QVBoxLayout(list);
    itemsLayout_->setContentsMargins(0, 0, 0, 0);
    itemsLayout_->setSpacing(0);
    // Stays behind the rows and takes the spare height, so that a few rows sit together at the
    // top.
    itemsLayout_->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

QString AxisMenu::graphName() const
{
    return title_->text();
}

void AxisMenu::refresh(const std::vector<plotmodel::AxisValues>& axisValues)
{
    plotmodel::AxisWidgetData next = source_.model().state().returnAxisWidgetData(axisValues);
    title_->setText(next.graphName);
    // data_ still describes the rows on screen, so this comparison has to run before it is
    // replaced below. A change of mode alone also forces new rows, since their upper two buttons
    // differ. In the first call with dimensions the counts differ, and the rows are built.
    bool inPlace = next.selectionMode == data_.selectionMode && next.items.size() == data_.items.size() &&
                   items_.size() == next.items.size();
    for (std::size_t i = 0; inPlace && i < next.items.size(); ++i) {
        inPlace = AxisMenuItem::sameShape(next.items[i], data_.items[i]);
    }
    data_ = std::move(next);
    if (inPlace) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            items_[i]->takeItem(data_.items[i]);
        }
        return;
    }
    // A change may come from a button or slider of the old items: they go once its event is done.
    for (AxisMenuItem* old : items_) {
        // Hidden at once, because the old rows would otherwise keep their room in the layout until
        // they are deleted.
        old->hide();
        old->deleteLater();
    }
    items_.clear();
    QWidget* list = itemsLayout_->parentWidget();
    for (std::size_t i = 0; i < data_.items.size(); ++i) {
        auto* item = new AxisMenuItem(*this, data_, i, list);
        // Inserting at i puts the new rows ahead of the hidden old ones and of the stretch: three
        // new rows take places 0, 1 and 2.
        itemsLayout_->insertWidget(static_cast<int>(i), item);
        items_.push_back(item);
    }
}

// Starts from the model's own selections and hands back the complete list, because one role change
// can move a second dimension too, as when x and y swap.
void AxisMenu::updateAxisSelection(std::size_t dim, AxisSelectionType role)
{
    const std::vector<plotmodel::AxisSelection> next = withRole(source_.model().state().axisSelection(), dim, role);
    tryModelChange([&] { source_.model().setAxisSelections(next); });
    finish();
}

// For a slice, first is the index and second is ignored. For an average, a slider at 2..5 is
// stored as 2..6, and averageSliderData takes the one off again. Other roles return before finish,
// so the host does not rebuild.
void AxisMenu::updateAxisLimits(std::size_t dim, AxisSelectionType role, std::int64_t first, std::int64_t second)
{
    if (role == AxisSelectionType::slice) {
        tryModelChange([&] { source_.model().setSliceIndex(dim, first); });
    } else if (role == AxisSelectionType::average) {
        // The slider names the last averaged value; the stored range stops one past it.
        tryModelChange([&] { source_.model().setAverageRange(dim, first, averageStop(second)); });
    } else {
        return;
    }
    finish();
}

// Can run while the signal of a button or slider is still being handled, so a refresh made from
// the callback must not delete the old rows outright. An empty callback is skipped, as calling it
// would throw.
void AxisMenu::finish()
{
    if (onAxisUpdate_) {
        onAxisUpdate_();
    }
}

}  // namespace sondrix::plotlib
