/*
 * Shows one plot's data as a widget and rebuilds that widget as new data arrive or the user
 * changes the plot. Data come in through the source's signal and are kept in data_; build() asks
 * chooseView() what fits, then updates the present view or replaces it. The tool buttons and the
 * axis menu change the source's model and then rebuild from the kept data. Geometry is set by hand
 * in placeChildren(), which must run after a change of size, shown widget or menu visibility.
 */
#include "plotlib/plot_environment/plot_environment.h"

#include <exception>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QToolButton>

#include "core/app_logger.h"
#include "core/globals.h"
#include "icons/icon_provider.h"
#include "plotlib/plot_environment/clipboard_export.h"
#include "plotlib/plot_environment/plot_source.h"
#include "plotlib/plots/axis_menu/axis_menu.h"
#include "plotlib/plots/empty/empty_plot.h"

namespace sondrix::plotlib {

using plotmodel::LinePlotData;
using plotmodel::PlotData;
using plotmodel::PlotError;
using plotmodel::PlotType;
using plotmodel::Scatter3D;

namespace {

constexpr int kIconSize = 18;
constexpr double kExportPixelRatio = 3.0;

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

enum class PayloadKind { line, heatMap, scatter, error, none };

// The heat-map payload is the one alternative that is neither lines, scatter nor an error; its fields are
// the heat-map view's business.
PayloadKind payloadKind(const PlotData& data)
{
    // Overload resolution prefers the three exact lambdas to the generic one, so the generic one
    // receives just the remaining alternative. A null pointer counts as none whatever its type,
    // which makes chooseView() report a mismatch for a plot view instead of passing on a null
    // payload.
    return std::visit(
        Overloaded{
            [](const std::shared_ptr<const LinePlotData>& p) { return p ? PayloadKind::line : PayloadKind::none; },
            [](const std::shared_ptr<const Scatter3D>& p) { return p ? PayloadKind::scatter : PayloadKind::none; },
            [](const std::shared_ptr<const PlotError>& p) { return p ? PayloadKind::error : PayloadKind::none; },
            [](const auto& p) { return p ? PayloadKind::heatMap : PayloadKind::none; },
        },
        data.plotData);
}

QString errorText(const PlotData& data)
{
    // Without a PlotError payload the text is empty, and the error placeholder is still chosen.
    const auto error = data.payload<PlotError>();
    return error ? error->message : QString();
}

}  // namespace

ViewChoice chooseView(const PlotData& data)
{
    const PayloadKind payload = payloadKind(data);
    // Pairs a view kind with the payload it can draw. A histogram needs a line payload, so one
    // arriving with a heat-map payload becomes an error choice and no view is built on it.
    const auto view = [&](PlotViewKind kind, PayloadKind expected) {
        if (payload != expected) {
            return ViewChoice{ViewChoice::Shown::error, kind, QStringLiteral("the plot data do not fit the plot")};
        }
        return ViewChoice{ViewChoice::Shown::view, kind, {}};
    };
    switch (data.plotType) {
        case PlotType::linePlot:
            return view(PlotViewKind::linePlot, PayloadKind::line);
        case PlotType::histogram:
            return view(PlotViewKind::histogram, PayloadKind::line);
        case PlotType::heatMap:
            return view(PlotViewKind::heatMap, PayloadKind::heatMap);
        case PlotType::scatterPlot:
        case PlotType::scatter3D:
            return {ViewChoice::Shown::empty, PlotViewKind::linePlot, QStringLiteral("no data to display")};
        case PlotType::error:
            return {ViewChoice::Shown::error, PlotViewKind::linePlot, errorText(data)};
        case PlotType::empty:
            break;
    }
    // Reached for the empty type and for a value that no case lists.
    return {ViewChoice::Shown::empty, PlotViewKind::linePlot, QStringLiteral("Loading data ...")};
}

// The initialisers run in the order the members are declared: plotArea_ must stay before
// axisMenu_, which takes it as parent. An empty factory is replaced by the default one, so build()
// can call it unchecked.
PlotEnviroment::PlotEnviroment(PlotSource& source, PlotViewFactory viewFactory, QWidget* parent)
    : QWidget(parent),
      source_(source),
      viewFactory_(viewFactory ? std::move(viewFactory) : defaultPlotViewFactory()),
      data_(source.lastPlotData()),
      plotArea_(new QWidget(this)),
      axisMenu_(new AxisMenu(
          source, [this] { axisUpdate(); }, plotArea_)),
      toolRow_(new QWidget(this))
{
    // The plot area clips what slides out of it.
    plotArea_->setAttribute(Qt::WA_NoSystemBackground);
    // Auto-fill makes Qt paint the palette's Window colour behind the menu. The colour's last
    // argument is its alpha, 12 of 255, so it is a faint tint.
    axisMenu_->setAutoFillBackground(true);
    QPalette menuPalette = axisMenu_->palette();
    menuPalette.setColor(QPalette::Window, QColor(0x9E, 0x9E, 0xC8, 0x0C));
    axisMenu_->setPalette(menuPalette);

    auto* row = new QHBoxLayout(toolRow_);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    struct ToolSpec {
        Tool tool;
        QString tooltip;
        icons::IconGlyph glyph;
    };
    const ToolSpec specs[] = {
        {Tool::plotSettings, QStringLiteral("Plot settings"), icons::materialGlyph(QStringLiteral("settings"))},
        {Tool::reset, QStringLiteral("Reset Plot"), icons::materialGlyph(QStringLiteral("settings_overscan"))},
        {Tool::fft, QStringLiteral("Perform FFT"), icons::mdiGlyph(0xF147D)},
        {Tool::histogram, QStringLiteral("Show histogram\nLong click to set the number of bins."),
         icons::mdiGlyph(0xF0129)},
        {Tool::correlations, QStringLiteral("Show correlations\n(only possible when mulitple datasets are selected)"),
         icons::mdiGlyph(0xF0E92)},
        {Tool::copy, QStringLiteral("Save image to clipboard"), icons::materialGlyph(QStringLiteral("image"))},
    };
    for (const ToolSpec& spec : specs) {
        auto* button = new QToolButton(toolRow_);
        button->setToolTip(spec.tooltip);
        button->setIcon(icons::IconProvider::icon(spec.glyph));
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setAutoRaise(true);
        // The enumerator's value is the array index. A new Tool needs a row in specs and room in
        // tools_, otherwise toolButton() returns null or reads past the end.
        tools_[static_cast<int>(spec.tool)] = button;
        row->addWidget(button);
    }
    row->addStretch();
    toolButton(Tool::fft)->setCheckable(true);
    toolButton(Tool::histogram)->setCheckable(true);
    toolButton(Tool::correlations)->setEnabled(false);
    connect(toolButton(Tool::plotSettings), &QToolButton::clicked, this, &PlotEnviroment::toggleAxisMenu);
    connect(toolButton(Tool::reset), &QToolButton::clicked, this, &PlotEnviroment::resetPlot);
    connect(toolButton(Tool::fft), &QToolButton::clicked, this, &PlotEnviroment::toggleFFT);
    connect(toolButton(Tool::histogram), &QToolButton::clicked, this, &PlotEnviroment::toggleHistogram);
    connect(toolButton(Tool::copy), &QToolButton::clicked, this, [this] { copyToClipboard(); });

    // The data are copied because rebuild() needs them again after the signal has returned.
    connect(&source_, &PlotSource::plotData, this, [this](const PlotData& received) {
        data_ = received;
        build(data_);
    });
    // Shows what the source already holds, without waiting for its next signal.
    build(data_);
}

QToolButton* PlotEnviroment::toolButton(Tool tool) const
{
    return tools_[static_cast<int>(tool)];
}

void PlotEnviroment::build(const PlotData& shownData)
{
    previousStateCode_ = currentStateCode_;
    currentStateCode_ = shownData.stateCode;
    currentPlotType_ = shownData.plotType;
    // Both codes start at 0, so built_ keeps a first build with state code 0 from passing as a
    // repeat of an earlier state.
    const bool sameState = built_ && previousStateCode_ == currentStateCode_;
    built_ = true;
    // The menu shows the model's roles at once, before the engine answers a change.
    axisMenu_->refresh(shownData.axisValues);

    const ViewChoice choice = chooseView(shownData);
    QWidget* next = nullptr;
    if (choice.shown == ViewChoice::Shown::view) {
        // Updating in place is what preserves the view's zoom. It needs the same state code and
        // the same kind; if either differs, a new view is made. The early return is possible
        // because the shown widget and its geometry do not change here.
        if (sameState && plotView_ && plotView_->kind() == choice.kind) {
            plotView_->updatePlotData(shownData);
            updateToolState();
            return;
        }
        PlotView* view = viewFactory_(choice.kind, source_, shownData, plotArea_);
        plotView_ = view;
        next = view;
    } else if (choice.shown == ViewChoice::Shown::error) {
        // Cleared at once, since the old view lives on until its deferred deletion and must not be
        // reported by plotView() or copied meanwhile.
        plotView_ = nullptr;
        next = new ErrorPlot(choice.text, plotArea_);
    } else {
        plotView_ = nullptr;
        next = new EmptyPlot(choice.text, plotArea_);
    }
    // deleteLater() keeps the old widget alive until control is back in the event loop, so its own
    // code may still be on the call stack. Hiding it first stops it from showing beside its
    // successor.
    if (shown_ && shown_ != next) {
        shown_->hide();
        shown_->deleteLater();
    }
    shown_ = next;
    if (shown_) {
        shown_->show();
        // A newly created child lies above its older siblings, so the menu has to be raised again
        // after each replacement.
        axisMenu_->raise();
    }
    placeChildren();
    updateToolState();
}

void PlotEnviroment::rebuild()
{
    // Uses the last received data, whose state code was already built, so an existing view is
    // normally updated and not replaced. Afterwards the previous and the current state code are
    // equal.
    build(data_);
}

void PlotEnviroment::axisUpdate()
{
    // The axis menu changes the state through the plot's model, whose setters send it to the engine.
    rebuild();
}

void PlotEnviroment::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

// The tool row takes the bottom 40 pixels and the plot area the rest, down to a height of 0. With
// the menu open in a host 500 wide, the menu covers x 0 to 160 and the plot gets the remaining
// 340; in a host 100 wide the menu is cut to 100 and the plot's width is 0.
void PlotEnviroment::placeChildren()
{
    const int w = width();
    const int h = std::max(0, height() - kToolRowHeight);
    plotArea_->setGeometry(0, 0, w, h);
    toolRow_->setGeometry(0, h, w, kToolRowHeight);
    const int menuWidth = std::min(kAxisMenuWidth, w);
    axisMenu_->setGeometry(showAxisMenu_ ? 0 : -kAxisMenuWidth, 0, menuWidth, h);
    axisMenu_->setVisible(showAxisMenu_);
    if (shown_) {
        if (showAxisMenu_) {
            shown_->setGeometry(kAxisMenuWidth, 0, std::max(0, w - kAxisMenuWidth), h);
        } else {
            shown_->setGeometry(0, 0, w, h);
        }
    }
}

void PlotEnviroment::updateToolState()
{
    const auto& settings = source_.model().state().plotSettings;
    // The model decides the checked state, not the click. setChecked() does not emit clicked(), so
    // this cannot call the toggle handlers again.
    toolButton(Tool::fft)->setChecked(settings.returnFFT);
    toolButton(Tool::histogram)->setChecked(settings.returnHistogram);
    // The theme's accent while on, its icon colour otherwise.
    const std::optional<QColor> color =
        settings.returnHistogram ? std::optional<QColor>(palette().color(QPalette::Highlight)) : std::nullopt;
    // Replaces the icon set in the constructor, so the glyph code must be the same in both places.
    toolButton(Tool::histogram)->setIcon(icons::IconProvider::icon(icons::mdiGlyph(0xF0129), color));
}

PlotEnviroment::Memory PlotEnviroment::memory() const
{
    Memory m;
    m.axisMenuShown = showAxisMenu_;
    m.stateCode = currentStateCode_;
    // While a placeholder shows, kind and zoom stay empty and restore() carries over the menu's
    // visibility alone.
    if (plotView_) {
        m.kind = plotView_->kind();
        m.zoom = plotView_->zoomLimits();
    }
    return m;
}

void PlotEnviroment::restore(const Memory& memory)
{
    showAxisMenu_ = memory.axisMenuShown;
    // Zoom limits belong to the axes they were taken from, so they are applied only to a view of
    // the same kind and state code. The constructor has already built a view from the source's
    // last data, so restore() can be called straight after it.
    if (plotView_ && memory.zoom && memory.kind == plotView_->kind() && memory.stateCode == currentStateCode_) {
        plotView_->restoreZoomLimits(*memory.zoom);
    }
    placeChildren();
}

void PlotEnviroment::toggleAxisMenu()
{
    showAxisMenu_ = !showAxisMenu_;
    placeChildren();
}

void PlotEnviroment::resetPlot()
{
    // Placeholders have no zoom; plotView_ is null while one shows.
    if (plotView_ && (currentPlotType_ == PlotType::linePlot || currentPlotType_ == PlotType::histogram ||
                      currentPlotType_ == PlotType::heatMap)) {
        plotView_->resetZoom();
    }
}

void PlotEnviroment::toggleFFT()
{
    try {
        source_.model().setReturnFFT(!source_.model().state().plotSettings.returnFFT);
    } catch (const std::exception& e) {
        core::logger().error(QStringLiteral("Could not switch the FFT of plot ") + QString::number(source_.plotId()),
                             QString::fromUtf8(e.what()));
    }
    // Runs after a failure too: the click has already flipped the checkable button, and the
    // rebuild sets it back to the model's value.
    rebuild();
}

void PlotEnviroment::toggleHistogram()
{
    try {
        source_.model().setReturnHistogram(!source_.model().state().plotSettings.returnHistogram);
    } catch (const std::exception& e) {
        core::logger().error(
            QStringLiteral("Could not switch the histogram of plot ") + QString::number(source_.plotId()),
            QString::fromUtf8(e.what()));
    }
    // As with the FFT, this brings the button and its icon colour back in line with the model,
    // whether or not the setter threw.
    rebuild();
}

bool PlotEnviroment::copyToClipboard()
{
    if (!plotView_) {
        return false;
    }
    QWidget* target = plotView_->renderTarget();
    if (!target || target->width() <= 0 || target->height() <= 0) {
        return false;
    }
    // A 400 x 300 view gives a 1200 x 900 image. The device pixel ratio lets the painter keep
    // using the view's own coordinates; without it the drawing would cover only the top-left
    // ninth.
    QImage image(target->size() * kExportPixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kExportPixelRatio);
    // A new QImage holds uninitialised pixels, so it is filled before rendering.
    image.fill(target->palette().color(QPalette::Window));
    target->render(&image);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded once in memory, and the same bytes serve the file, the HTML and the
    // image/png entry.
    if (!image.save(&buffer, "PNG") || png.isEmpty()) {
        return false;
    }
    const QString path = clipboardImagePath();
    QFile file(path);
    // The empty path is tested first, so no open is tried without a folder. A short write counts
    // as failure, and the clipboard then keeps its former content.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size()) {
        core::logger().error(QStringLiteral("Could not write the clipboard image ") + path, file.errorString());
        return false;
    }
    // Closing flushes the file before its path is offered to other programs.
    file.close();

    // width() and height() count device pixels, but only their ratio matters mostly: 1200 x 900 is
    // displayed at 480 x 360.
    const QSizeF display = convertToSuitableSize(QSizeF(image.width(), image.height()));
    const QString link = core::datasetWebLink(source_.datasetId());
    const QString base64 = QString::fromLatin1(png.toBase64());
    auto* mime = new QMimeData;
    mime->setHtml(clipboardHtml(source_.title(), link, base64, display));
    mime->setData(QStringLiteral("image/png"), png);
    mime->setText(path);
    // The clipboard takes ownership of mime, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    rebuild();
    return true;
}

}  // namespace sondrix::plotlib
