/*
 * Drives a plot host through a fake data source and checks which widget it shows, how its tool
 * buttons act and what a copy leaves on the clipboard. A test builds a Host, pushes data in with
 * deliver() and reads the result back from the host. Button clicks travel the other way: they
 * change the state held by the source's model and may add an entry to its list of requests. The
 * source does not answer a request by itself, so a test that needs the reply delivers it, with the
 * state code that decides whether the current view is kept or replaced.
 */
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QToolButton>

#include <gtest/gtest.h>

#include "fakes.h"
#include "plotlib/plot_environment/plot_environment.h"
#include "plotlib/plots/axis_menu/axis_menu.h"
#include "plotlib/plots/empty/empty_plot.h"
#include "support/qt_print.h"
#include "support/run_task.h"

namespace sondrix::plotlib {
namespace {

using namespace Qt::StringLiterals;
using testing::FakeSource;
using testing::heatMapData;
using testing::lineData;
using Tool = PlotEnviroment::Tool;
using sondrix::testing::waitUntil;

// The source is declared before the host because members are constructed in that order and the
// host's constructor takes the source; on destruction the host goes first. view() gives null while
// no plot is shown, so tests check it before they use it.
struct Host {
    Host() : host(source, placeholderViewFactory())
    {
        // The geometry and image checks further down rest on this size: 600 by 440 leaves 600 by
        // 400 for the plot.
        host.resize(600, 440);
        host.show();
    }
    PlaceholderPlotView* view() const { return qobject_cast<PlaceholderPlotView*>(host.plotView()); }
    FakeSource source;
    PlotEnviroment host;
};

TEST(PlotHost, LoadingMessageAfterTheDelay)
{
    Host h;
    auto* empty = qobject_cast<EmptyPlot*>(h.host.shownWidget());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->message(), u"Loading data ..."_s);
    // The text is set from the start but stays hidden until the delay has passed, so this check
    // has to come before the event loop runs in waitUntil.
    EXPECT_FALSE(empty->messageShown());
    EXPECT_TRUE(waitUntil([&] { return empty->messageShown(); }));
    EXPECT_EQ(h.host.plotView(), nullptr);
}

TEST(PlotHost, ViewByTheKindOfTheData)
{
    struct Case {
        plotmodel::PlotData data;
        std::optional<PlotViewKind> view;
        QString text;
    };
    const Case cases[] = {
        {lineData(5), PlotViewKind::linePlot, {}},
        {lineData(5, plotmodel::PlotType::histogram), PlotViewKind::histogram, {}},
        {heatMapData(5), PlotViewKind::heatMap, {}},
        {lineData(5, plotmodel::PlotType::scatterPlot), std::nullopt, u"no data to display"_s},
        {plotmodel::PlotData::failure(u"read failed"_s), std::nullopt,
         u"An error occurred while processing the plot :: \nread failed"_s},
        // Line data announced as a heat map do not fit its view.
        {lineData(5, plotmodel::PlotType::heatMap), std::nullopt,
         u"An error occurred while processing the plot :: \nthe plot data do not fit the plot"_s},
    };
    for (const Case& c : cases) {
        Host h;
        h.source.deliver(c.data);
        // An empty optional stands for a placeholder. It may be an ErrorPlot or an EmptyPlot, so
        // the cast to the first decides which accessor supplies the text.
        if (c.view) {
            ASSERT_NE(h.view(), nullptr);
            EXPECT_EQ(h.view()->kind(), *c.view);
            EXPECT_EQ(h.host.shownWidget(), h.host.plotView());
        } else {
            EXPECT_EQ(h.host.plotView(), nullptr);
            if (auto* error = qobject_cast<ErrorPlot*>(h.host.shownWidget())) {
                EXPECT_EQ(error->text(), c.text);
            } else {
                auto* empty = qobject_cast<EmptyPlot*>(h.host.shownWidget());
                ASSERT_NE(empty, nullptr);
                EXPECT_EQ(empty->message(), c.text);
            }
        }
    }
}

TEST(PlotHost, SameStateCodeKeepsTheView)
{
    Host h;
    h.source.deliver(lineData(7));
    PlaceholderPlotView* first = h.view();
    ASSERT_NE(first, nullptr);
    h.source.deliver(lineData(7));
    EXPECT_EQ(h.view(), first);
    // The first delivery creates the view and the second, with the same code 7, goes to it as its
    // single update.
    EXPECT_EQ(first->updates(), 1);
    h.source.deliver(lineData(8));
    EXPECT_NE(h.view(), first);
    EXPECT_EQ(h.host.previousStateCode(), 7);
    EXPECT_EQ(h.host.currentStateCode(), 8);
}

TEST(PlotHost, AnErrorBetweenRendersStartsAFreshView)
{
    Host h;
    h.source.deliver(lineData(7));
    QPointer<PlaceholderPlotView> first = h.view();
    h.source.deliver(plotmodel::PlotData::failure(u"gone"_s));
    h.source.deliver(lineData(7));
    // The old view is still waiting for its deletion here, so both objects exist and different
    // addresses do mean two views.
    EXPECT_NE(h.view(), first.data());
    // The old view goes once the event loop comes round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST(PlotHost, FftButtonSendsTheStateAndShowsSelected)
{
    Host h;
    h.source.deliver(lineData(h.source.model().state().stateCode()));
    PlaceholderPlotView* before = h.view();
    h.host.toolButton(Tool::fft)->click();
    EXPECT_TRUE(h.source.model().state().plotSettings.returnFFT);
    // This has to stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_EQ(h.source.requests.size(), 1u);
    EXPECT_TRUE(h.source.requests.back().plotSettings.returnFFT);
    EXPECT_TRUE(h.host.toolButton(Tool::fft)->isChecked());
    // The state code changed: the next data get a new view.
    h.source.deliver(lineData(h.source.model().state().stateCode()));
    EXPECT_NE(h.view(), before);
}

TEST(PlotHost, HistogramButtonSwitchesTheMode)
{
    Host h;
    h.host.toolButton(Tool::histogram)->click();
    EXPECT_TRUE(h.source.model().state().plotSettings.returnHistogram);
    EXPECT_TRUE(h.host.toolButton(Tool::histogram)->isChecked());
    EXPECT_EQ(h.source.requests.size(), 1u);
    EXPECT_FALSE(h.host.toolButton(Tool::correlations)->isEnabled());
}

TEST(PlotHost, PlotSettingsSlidesTheMenuWithoutARequest)
{
    Host h;
    h.source.deliver(lineData(3));
    h.host.toolButton(Tool::plotSettings)->click();
    EXPECT_TRUE(h.host.axisMenuShown());
    // The open menu takes 160 of the 600 pixels, so the plot starts at x = 160 and keeps 440; its
    // height does not change.
    EXPECT_EQ(h.host.plotView()->geometry(), QRect(160, 0, 440, 400));
    EXPECT_TRUE(h.host.axisMenu()->isVisible());
    h.host.toolButton(Tool::plotSettings)->click();
    EXPECT_FALSE(h.host.axisMenuShown());
    EXPECT_EQ(h.host.plotView()->geometry(), QRect(0, 0, 600, 400));
    EXPECT_TRUE(h.source.requests.empty());
}

TEST(PlotHost, ResetGoesToTheShownView)
{
    Host h;
    h.host.toolButton(Tool::reset)->click();  // a placeholder: nothing to reset
    h.source.deliver(heatMapData(4));
    h.host.toolButton(Tool::reset)->click();
    // The click made before any data arrived is not held back for the new view, which would
    // otherwise count two resets.
    EXPECT_EQ(h.view()->resets(), 1);
}

TEST(PlotHost, CopyPutsHtmlImageAndPathOnTheClipboard)
{
    Host h;
    EXPECT_FALSE(h.host.copyToClipboard());  // nothing but a placeholder yet
    h.source.deliver(lineData(3));
    ASSERT_TRUE(h.host.copyToClipboard());
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The same PNG bytes are checked three ways: decoded as an image, embedded as base64 in the
    // HTML, and read back from the file whose path is the plain text.
    const QByteArray png = mime->data(u"image/png"_s);
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1800, 1200));  // 600 × 400 at pixel ratio 3
    const QString html = mime->html();
    EXPECT_TRUE(html.contains(u"<b>Run 7</b><br/></p>"_s));
    EXPECT_TRUE(html.contains(u"<a href=\"https://app.tamsel.example/dataset/1b4e28ba2fa111d2883f0016d3cca427\">"_s))
        << html.left(600).toStdString();
    // The HTML shows the picture at 0.3 of its pixel size: 1800 × 0.3 = 540 and 1200 × 0.3 = 360.
    EXPECT_TRUE(html.contains(u"width=\"540\" height=\"360\""_s));
    EXPECT_TRUE(html.contains(QString::fromLatin1(png.toBase64())));
    QFile file(mime->text());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
}

}  // namespace
}  // namespace sondrix::plotlib
