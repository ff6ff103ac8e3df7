/*
 * Drives the axis menu through real clicks and key presses against a fake plot source. A role
 * button or slider changes the axis selections in the source's model, which records a request, and
 * the callback then rebuilds the menu from the new state. The tests compare three things after
 * each action: the stored selections, the number of requests, and what the rebuilt widgets show.
 * Sliders have to survive that rebuild, since a drag may still be going on. The last test repeats
 * the path inside the real plot host.
 */
#include <QApplication>
#include <QImage>
#include <QShortcut>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "core/theme.h"
#include "fakes.h"
#include "plotlib/plot_environment/plot_environment.h"
#include "plotlib/plots/axis_menu/axis_menu.h"
#include "plotlib/plots/axis_menu/range_slider.h"
#include "plotmodel/units.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using namespace Qt::StringLiterals;
using plotmodel::AxisValues;
using plotmodel::testing::makeState;
using plotmodel::testing::typesOf;
using T = plotmodel::AxisSelectionType;

// stateWith takes a name from here for each role, so a test can have at most three dimensions.
const char* const kDimNames[] = {"time", "energy", "angle"};

// Builds a state with a single plot item whose dimensions take the given roles in order. The main
// quantity is no axis, so its role is notApplicable and it gets no place among the roles compared
// later.
plotmodel::PlotState stateWith(std::vector<T> roles, bool histogram = false)
{
    std::vector<plotmodel::DimInfo> dims;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        dims.push_back(plotmodel::testing::makeDim(kDimNames[i], "s", roles[i]));
    }
    plotmodel::DimInfo main(u"signal"_s, u"signal"_s, u"V"_s, plotmodel::AxisSelection(T::notApplicable));
    plotmodel::PlotItem item(u"/data/file.h5"_s, u"/signal"_s, std::move(main), std::move(dims));
    plotmodel::PlotSettings settings;
    settings.returnHistogram = histogram;
    return makeState({item}, settings);
}

// The values of each axis are 0.5 apart from 0, so an index and its value differ: index 4 is the
// value 2. A label that showed the index by mistake would be noticed.
std::vector<AxisValues> valuesOf(std::vector<std::size_t> lengths)
{
    std::vector<AxisValues> out;
    for (const std::size_t n : lengths) {
        std::vector<double> v;
        for (std::size_t i = 0; i < n; ++i) {
            v.push_back(0.5 * static_cast<double>(i));
        }
        out.push_back(AxisValues{plotmodel::SharedReals(std::move(v))});
    }
    return out;
}

// A menu over a fake plot whose host rebuilds it after every change, as the plot host does.
struct Menu {
    // The callback uses values and menu, and menu refers to source, so menu is declared last and
    // destroyed first. Because the callback captures this, a Menu must not be copied or moved. The
    // first refresh is called directly and so does not count in updates.
    Menu(std::vector<T> roles, std::vector<std::size_t> lengths, bool histogram = false)
        : source(1, stateWith(std::move(roles), histogram)), values(valuesOf(std::move(lengths))), menu(source, [this] {
              ++updates;
              menu.refresh(values);
          })
    {
        menu.resize(160, 600);
        menu.show();
        menu.refresh(values);
    }
    AxisMenuItem& item(std::size_t i) { return *menu.items().at(i); }

    testing::FakeSource source;
    std::vector<AxisValues> values;
    int updates = 0;
    AxisMenu menu;
};

TEST(AxisMenu, RoleButtonsSwapRoles)
{
    // When a pressed role is already taken, its former holder gets another one. In the first case
    // dimension 1 takes x, and dimension 0 falls back to average, not to the slice that dimension
    // 1 gave up. In the third dimension 0 leaves x, so y moves up to x, since a plot cannot have
    // only a y axis. In the histogram case the former show dimension becomes include, and the
    // sliced one is untouched.
    const struct {
        std::vector<T> before;
        bool histogram;
        std::size_t dim;
        T pressed;
        std::vector<T> after;
    } cases[] = {
        {{T::xAxis, T::slice}, false, 1, T::xAxis, {T::average, T::xAxis}},
        {{T::xAxis, T::yAxis}, false, 0, T::yAxis, {T::yAxis, T::xAxis}},
        {{T::xAxis, T::yAxis}, false, 0, T::average, {T::average, T::xAxis}},
        {{T::show, T::slice, T::include}, true, 2, T::show, {T::include, T::slice, T::show}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.dim));
        Menu m(c.before, std::vector<std::size_t>(c.before.size(), 4), c.histogram);
        ASSERT_NE(m.item(c.dim).button(c.pressed), nullptr);
        m.item(c.dim).button(c.pressed)->click();
        EXPECT_EQ(typesOf(m.source.model().state()), c.after);
        // Two roles may change, but they go out as one request with one rebuild, so that no
        // half-changed state is sent.
        EXPECT_EQ(m.source.requests.size(), 1u);
        EXPECT_EQ(m.updates, 1);
        // The rebuilt menu highlights the new roles.
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            ASSERT_NE(m.item(i).button(c.after[i]), nullptr);
            EXPECT_TRUE(m.item(i).button(c.after[i])->isCurrent()) << i;
        }
    }
}

TEST(AxisMenu, PressingTheCurrentRoleSendsNothing)
{
    Menu m({T::xAxis, T::slice}, {4, 4});
    m.item(0).button(T::xAxis)->click();
    EXPECT_TRUE(m.source.requests.empty());
    EXPECT_EQ(m.updates, 0);
}

TEST(AxisMenu, ButtonsAMenuCannotUseAreDisabled)
{
    // A single dimension can neither be sliced nor averaged.
    Menu single({T::xAxis}, {4});
    EXPECT_FALSE(single.item(0).button(T::slice)->isEnabled());
    EXPECT_FALSE(single.item(0).button(T::average)->isEnabled());
    EXPECT_TRUE(single.item(0).button(T::yAxis)->isEnabled());
    // click() on a disabled button does nothing in Qt, so no request may follow.
    single.item(0).button(T::slice)->click();
    EXPECT_TRUE(single.source.requests.empty());

    // Histogram mode with one dimension not included: the included ones offer only their first role.
    Menu hist({T::show, T::include, T::include}, {4, 4, 4}, true);
    // The x button does not exist in histogram mode, as opposed to being disabled, so the lookup
    // gives null.
    EXPECT_EQ(hist.item(0).button(T::xAxis), nullptr);
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_TRUE(hist.item(i).button(T::include)->isEnabled());
        EXPECT_FALSE(hist.item(i).button(T::show)->isEnabled());
        EXPECT_FALSE(hist.item(i).button(T::slice)->isEnabled());
        EXPECT_FALSE(hist.item(i).button(T::average)->isEnabled());
    }
    EXPECT_TRUE(hist.item(0).button(T::slice)->isEnabled());
}

TEST(AxisMenu, SliceSliderShowsAClampedIndexAndSendsNewOnes)
{
    Menu m({T::xAxis, T::slice}, {4, 5});
    // An index stored for a longer axis.
    auto selections = m.source.model().state().axisSelection();
    // The axis has 5 values, so its last index is 4 and the stored 9 lies past the end. The slider
    // must show 4.
    selections[1].sliceIndex = 9;
    m.source.model().setAxisSelections(selections);
    // The selections were set on the model directly, past the menu. Clearing the requests makes
    // the later count cover only the slider, and the refresh by hand does what the callback would
    // have done.
    m.source.requests.clear();
    m.menu.refresh(m.values);

    QSlider* slider = m.item(1).sliceSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), 4);
    EXPECT_EQ(slider->value(), 4);
    EXPECT_FALSE(m.item(1).sliderText().isEmpty());
    slider->setValue(2);
    // Moving the slider in code goes the same way as a drag: the model takes the index and one
    // request goes out.
    EXPECT_EQ(m.source.model().state().axisSelection()[1].sliceIndex, 2);
    EXPECT_EQ(m.source.requests.size(), 1u);
    // The rebuild it caused kept the slider (a drag goes on) and shows the new value.
    EXPECT_EQ(m.item(1).sliceSlider(), slider);
    EXPECT_EQ(slider->value(), 2);
    EXPECT_EQ(m.item(0).sliceSlider(), nullptr);
    EXPECT_EQ(m.item(0).averageSlider(), nullptr);
}

TEST(AxisMenu, AverageSliderEditsTheRangeWithMouseAndKeys)
{
    Menu m({T::xAxis, T::average}, {4, 5});
    RangeSlider* slider = m.item(1).averageSlider();
    ASSERT_NE(slider, nullptr);
    // No stop stored: the whole axis.
    EXPECT_EQ(slider->start(), 0);
    EXPECT_EQ(slider->end(), 4);
    // Builds the expected text from axis values, not indices. The last argument is the 0.5 spacing
    // of the values.
    const auto text = [](double a, double b) {
        return plotmodel::valueToLabel(u"s"_s, a, 0.5) + u" .. "_s + plotmodel::valueToLabel(u"s"_s, b, 0.5);
    };
    EXPECT_EQ(m.item(1).sliderText(), text(0, 2));

    // A press nearer the start handle moves it there.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(static_cast<int>(slider->handleX(1)), slider->height() / 2));
    // The handles are inclusive indices, while the stored range excludes its stop: handles at 1
    // and 4 are stored as {1, 5}. The click lies one step from the start handle and three from the
    // end handle, so the start moves.
    EXPECT_EQ(m.source.model().state().axisSelection()[1].range, (plotmodel::AverageRange{1, 5}));
    ASSERT_EQ(m.item(1).averageSlider(), slider);
    EXPECT_EQ(slider->start(), 1);

    // Tab passes to the end handle; the arrows move it; it stops on the start.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Tab);
    EXPECT_FALSE(slider->startActive());
    QTest::keyClick(slider, Qt::Key_Left);
    // The end handle went from 4 to 3, so the stop is 4 and the text ends at 3 × 0.5 = 1.5.
    EXPECT_EQ(m.source.model().state().axisSelection()[1].range, (plotmodel::AverageRange{1, 4}));
    EXPECT_EQ(m.item(1).sliderText(), text(0.5, 1.5));
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(slider->start(), 1);
    EXPECT_EQ(slider->end(), 1);
    // Home would take the end handle to 0, but it stops on the start at 1. Equal handles still
    // cover one value, {1, 2}, so the average is never taken over nothing.
    EXPECT_EQ(m.source.model().state().axisSelection()[1].range, (plotmodel::AverageRange{1, 2}));
    const auto sent = m.source.requests.size();
    QTest::keyClick(slider, Qt::Key_Left);  // already on the start: nothing
    EXPECT_EQ(m.source.requests.size(), sent);
}

// A window may bind the arrow keys to shortcuts of its own (the home page does): a focused slider of the menu
// keeps Left/Right and Home/End.
TEST(AxisMenu, FocusedSlidersKeepTheirKeysAgainstWindowShortcuts)
{
    Menu m({T::xAxis, T::slice, T::average}, {4, 5, 6});
    int stolen = 0;
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End}) {
        // The menu is the parent and the owner of each shortcut, and here also the window whose
        // shortcuts compete with the sliders.
        auto* shortcut = new QShortcut(QKeySequence(key), &m.menu);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++stolen; });
    }
    QApplication::setActiveWindow(&m.menu);
    // Window shortcuts fire only in the active window. Without this wait the keys could bypass
    // them and the test would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m.menu));
    // The window's bindings are live: a plain slider in it loses the key.
    auto* plain = new QSlider(Qt::Horizontal, &m.menu);
    plain->setRange(0, 4);
    plain->show();
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Right);
    // This is the control: the shortcut takes the key from a plain slider, which stays at 0. Only
    // then does a count of 0 at the end show that the menu's sliders defended their keys.
    ASSERT_EQ(stolen, 1);
    EXPECT_EQ(plain->value(), 0);
    stolen = 0;
    // Both helpers read the model anew on every call, because each key press changes the
    // selections.
    const auto slice = [&] { return m.source.model().state().axisSelection()[1].sliceIndex; };
    const auto range = [&] { return m.source.model().state().axisSelection()[2].range; };

    QSlider* slider = m.item(1).sliceSlider();
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    // The keys build on each other, starting from index 0. With 5 values End leads to 4.
    const struct {
        Qt::Key key;
        std::int64_t index;
    } sliceKeys[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_End, 4}, {Qt::Key_Home, 0}};
    for (const auto& k : sliceKeys) {
        QTest::keyClick(slider, k.key);
        EXPECT_EQ(slice(), k.index) << QKeySequence(k.key).toString().toStdString();
    }

    RangeSlider* average = m.item(2).averageSlider();
    ASSERT_NE(average, nullptr);
    average->setFocus();
    QTest::keyClick(average, Qt::Key_Right);
    // The start handle is the active one at first, so Right moves the start from 0 to 1 and the
    // stop stays at 6, one past the last index. After Tab the same keys act on the end handle:
    // Left gives the stop 5 and End restores 6.
    EXPECT_EQ(range(), (plotmodel::AverageRange{1, 6}));
    QTest::keyClick(average, Qt::Key_Home);
    EXPECT_EQ(range(), (plotmodel::AverageRange{0, 6}));
    QTest::keyClick(average, Qt::Key_Tab);
    QTest::keyClick(average, Qt::Key_Left);
    EXPECT_EQ(range(), (plotmodel::AverageRange{0, 5}));
    QTest::keyClick(average, Qt::Key_End);
    EXPECT_EQ(range(), (plotmodel::AverageRange{0, 6}));
    EXPECT_EQ(stolen, 0);
}

// The role buttons are 32 x 32 with glyphs that fill their 14-pixel box, in the colours of the theme of the
// moment: every enabled button's icon stands out from its fill, in either theme.
TEST(AxisMenu, RoleButtonsShowTheirGlyphsInEitherTheme)
{
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette saved = QApplication::palette();
    Menu m({T::xAxis, T::slice}, {4, 5});
    // The host lays the panel on a faint tint of its own.
    QPalette tinted = m.menu.palette();
    // The alpha of 0x0C is 12 of 255, so this Window colour is nearly transparent and its RGB part
    // alone does not tell how light the panel looks.
    tinted.setColor(QPalette::Window, QColor(0x9E, 0x9E, 0xC8, 0x0C));
    m.menu.setPalette(tinted);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(core::buildTheme(dark).palette);
        // Lets the widgets handle the palette change before their colours are read.
        QApplication::processEvents();
        // A role the dimension does not have: white in the light theme, grey 800 in the dark one.
        EXPECT_EQ(m.item(0).button(T::yAxis)->look().fill, dark ? QColor(0x42, 0x42, 0x42) : QColor(Qt::white));
        for (std::size_t i = 0; i < m.menu.items().size(); ++i) {
            for (const T role : {T::xAxis, T::yAxis, T::slice, T::average}) {
                AxisSelectionButton* b = m.item(i).button(role);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->size(), QSize(32, 32));
                const AxisSelectionButton::Look look = b->look();
                // Lightness runs from 0 to 255. Enabled buttons need a difference above 90;
                // disabled ones may look fainter but must stay above 40.
                const int contrast = std::abs(look.icon.lightness() - look.fill.lightness());
                EXPECT_GT(contrast, b->isEnabled() ? 90 : 40) << i << " " << static_cast<int>(role);
                // The glyph's ink, in the icon colour, spans the 14-pixel box along its longer side.
                const QImage img = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                // Starts as a null rectangle. Uniting it with single pixels grows it to the
                // bounding box of the glyph.
                QRect ink;
                // Leaves out 3 pixels on each side, so that nothing drawn at the button's edge
                // counts as ink.
                for (int y = 3; y < img.height() - 3; ++y) {
                    for (int x = 3; x < img.width() - 3; ++x) {
                        // A pixel is ink when it is more than halfway from the fill to the icon
                        // colour. With a contrast of 200 that means a difference above 100, which
                        // leaves out the faint pixels of smoothed edges.
                        if (std::abs(img.pixelColor(x, y).lightness() - look.fill.lightness()) > contrast / 2) {
                            ink |= QRect(x, y, 1, 1);
                        }
                    }
                }
                // One pixel either way around 14 allows for smoothed edges.
                EXPECT_GE(std::max(ink.width(), ink.height()), 13) << i << " " << static_cast<int>(role);
                EXPECT_LE(std::max(ink.width(), ink.height()), 15) << i << " " << static_cast<int>(role);
            }
        }
    }
    QApplication::setPalette(saved);
}

TEST(AxisMenu, DimensionWithOneValueHasNoSlider)
{
    // With one value there is nothing to choose, so neither role gets a slider, but the dimension
    // keeps its label.
    Menu m({T::xAxis, T::slice, T::average}, {4, 1, 1});
    EXPECT_EQ(m.item(1).sliceSlider(), nullptr);
    EXPECT_EQ(m.item(2).averageSlider(), nullptr);
    EXPECT_EQ(m.item(1).label(), u"energy"_s);
}

TEST(RangeSlider, DragStopsOnTheOtherHandle)
{
    RangeSlider slider;
    slider.resize(200, 24);
    slider.setMaximum(10);
    slider.setRange(2, 6);
    std::vector<std::pair<int, int>> sent;
    QObject::connect(&slider, &RangeSlider::rangeChanged, [&](int a, int b) { sent.emplace_back(a, b); });
    const int y = slider.height() / 2;
    // The press at 2 takes hold of the start handle, and the drag to 9 would pass the end at 6.
    // The start stops there instead of pushing the end along or changing places with it.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(static_cast<int>(slider.handleX(2)), y));
    QTest::mouseMove(&slider, QPoint(static_cast<int>(slider.handleX(9)), y));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(static_cast<int>(slider.handleX(9)), y));
    EXPECT_EQ(slider.start(), 6);
    EXPECT_EQ(slider.end(), 6);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), std::make_pair(6, 6));
    // Keys past the ends change nothing.
    slider.setRange(0, 10);
    // Drops the signals recorded so far, so that only the key press is judged: the start is at 0
    // and Left has nowhere to go.
    sent.clear();
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_TRUE(sent.empty());
    // A lower maximum pulls the end in from 10 to 3.
    slider.setMaximum(3);
    EXPECT_EQ(slider.end(), 3);
}

TEST(PlotHost, AxisMenuShowsTheNewRolesBeforeTheEngineAnswers)
{
    // The host keeps using the source, so the source is declared first and outlives it.
    testing::FakeSource source(1, stateWith({T::xAxis, T::slice}));
    PlotEnviroment host(source, placeholderViewFactory());
    host.resize(600, 440);
    host.show();
    plotmodel::PlotData data = testing::lineData(3);
    // Replaces the sample data's axis values with axes of 4 and 6 values, which is why the slice
    // slider ends at 5.
    data.axisValues = valuesOf({4, 6});
    source.deliver(data);
    AxisMenu* menu = host.axisMenu();
    ASSERT_EQ(menu->items().size(), 2u);
    EXPECT_FALSE(menu->graphName().isEmpty());
    ASSERT_NE(menu->items()[1]->sliceSlider(), nullptr);
    EXPECT_EQ(menu->items()[1]->sliceSlider()->maximum(), 5);
    // No second delivery follows this click. The roles checked below therefore come from the
    // model's state, and the new average slider from the axis values delivered before.
    menu->items()[1]->button(T::xAxis)->click();
    EXPECT_EQ(typesOf(source.model().state()), (std::vector<T>{T::average, T::xAxis}));
    EXPECT_EQ(source.requests.size(), 1u);
    // The items are fetched again because the click rebuilt the menu, and pointers taken earlier
    // need not be current.
    ASSERT_EQ(menu->items().size(), 2u);
    EXPECT_TRUE(menu->items()[1]->button(T::xAxis)->isCurrent());
    EXPECT_NE(menu->items()[0]->averageSlider(), nullptr);
}

}  // namespace
}  // namespace sondrix::plotlib
