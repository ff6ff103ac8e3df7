/*
 * Slides a metadata area in and out at the right edge of the parent, next to a narrow strip with
 * the toggle. The widget is always as wide as strip and area together; when closed, the area lies
 * beyond the parent's edge and is cut off there, so opening is only a move. setFile() and
 * setOpen() lead to place() for the position and, with the panel open, to showViewer() for the
 * content. Nothing here watches the parent's size, so the owner has to call place() when it
 * changes.
 */
#include "ui/opened/hdf5_side_panel.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/settings_manager.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/viewers/hdf5_metadata/hdf5_metadata_viewer.h"
#include "ui/viewers/json/json_explorer_widget.h"

namespace sondrix::ui::opened {

namespace {

constexpr double kDefaultWidth = 500;
constexpr int kHandleWidth = 10;

// Passed by address to the metadata viewer as its factory for JSON views; the given parent owns
// the widget.
QWidget* jsonContent(const nlohmann::ordered_json& value, QWidget* parent)
{
    return new viewers::JsonExplorerWidget(value, parent);
}

}  // namespace

Hdf5SidePanel::Hdf5SidePanel(QWidget* parent)
    : QWidget(parent), width_(core::SettingsManager::getJsonPanelWidth().value_or(kDefaultWidth))
{
    setObjectName(QStringLiteral("hdf5SidePanel"));
    // The stored width may lie outside the limits: 1500 becomes 1000.
    width_ = std::clamp(width_, kMinWidth, kMaxWidth);
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("hdf5MetadataToggle"));
    toggle_->setCheckable(true);
    toggle_->setAutoRaise(true);
    toggle_->setFixedWidth(kStripWidth);
    toggle_->setIcon(icons::IconProvider::named(QStringLiteral("data_object")));
    area_ = new QWidget(this);
    area_->setAutoFillBackground(true);
    area_->setBackgroundRole(QPalette::AlternateBase);
    auto* areaRow = new QHBoxLayout(area_);
    areaRow->setContentsMargins(0, 0, 0, 0);
    areaRow->setSpacing(0);
    handle_ = new QWidget(area_);
    handle_->setFixedWidth(kHandleWidth);
    handle_->setCursor(Qt::SizeHorCursor);
    handle_->installEventFilter(this);
    areaRow->addWidget(handle_);
    slide_ = new QPropertyAnimation(this, "geometry", this);
    slide_->setDuration(kSlideMs);
    // place() widens the mask for the length of a slide; this sets it back to what the final state
    // needs.
    connect(slide_, &QPropertyAnimation::finished, this, [this] { updateMask(open_); });
    connect(toggle_, &QToolButton::clicked, this, [this] { setOpen(!open_); });
    refreshToggle();
    hide();
}

bool Hdf5SidePanel::hasSidePanel(const browser::FileDB* file)
{
    if (!file) {
        return false;
    }
    using browser::FileDBType;
    return file->type == FileDBType::HDF5 || file->type == FileDBType::HDF5_NETCDF ||
           file->type == FileDBType::HDF5_CACHE;
}

void Hdf5SidePanel::setFile(std::shared_ptr<browser::FileDB> file)
{
    // A file of another type is treated like no file at all, so the panel hides.
    file_ = hasSidePanel(file.get()) ? std::move(file) : nullptr;
    setVisible(file_ != nullptr);
    if (file_) {
        raise();
        place(false);
        // While the panel is closed no viewer is made; setOpen() catches up on that.
        if (open_) {
            showViewer();
        }
    }
}

void Hdf5SidePanel::setOpen(bool open)
{
    open_ = open;
    refreshToggle();
    if (open_) {
        showViewer();
    }
    place(true);
}

void Hdf5SidePanel::dragHandle(double dx)
{
    // The handle is at the left edge of the area, hence the minus: from 500, a dx of -20 gives
    // 520. The panel is then placed without animation so that it keeps up with the pointer.
    width_ = std::clamp(width_ - dx, kMinWidth, kMaxWidth);
    core::detach(core::SettingsManager::setJsonPanelWidth(width_));
    place(false);
}

void Hdf5SidePanel::place(bool animate)
{
    QWidget* host = parentWidget();
    if (!host) {
        return;
    }
    // At width 500 the panel is 535 px wide. In a host of 1200 px it sits at x = 665 when open and
    // at x = 1165 when closed, where only the strip of 35 px shows.
    const int full = kStripWidth + int(width_);
    const int shown = open_ ? full : kStripWidth;
    const QRect target(host->width() - shown, 0, full, host->height());
    // The final size is set before the slide, so the animation changes only the position and the
    // viewer is not laid out again for each frame.
    resize(target.size());
    slide_->stop();
    if (animate && isVisible()) {
        // Closing keeps the area in reach until it has slid out.
        updateMask(true);
        slide_->setStartValue(geometry());
        slide_->setEndValue(target);
        slide_->start();
    } else {
        setGeometry(target);
        updateMask(open_);
    }
}

void Hdf5SidePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The toggle sits in the middle of the strip, clear of the header's buttons above it.
    const int toggleHeight = toggle_->sizeHint().height();
    toggle_->setGeometry(0, (height() - toggleHeight) / 2, kStripWidth, toggleHeight);
    area_->setGeometry(kStripWidth, 0, std::max(0, width() - kStripWidth), height());
    // A running slide counts as open, otherwise a resize while closing would cut the area off too
    // early.
    updateMask(open_ || slide_->state() == QAbstractAnimation::Running);
}

void Hdf5SidePanel::updateMask(bool withArea)
{
    // Only the toggle and the open area take the pointer: the rest of the strip leaves what lies under it
    // (a viewer's scroll bar) usable.
    QRegion reach(toggle_->geometry());
    if (withArea) {
        reach += area_->geometry();
    }
    setMask(reach);
}

bool Hdf5SidePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == handle_) {
        if (event->type() == QEvent::MouseButtonPress) {
            dragStartX_ = static_cast<QMouseEvent*>(event)->globalPosition().x();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            // Global coordinates are needed because the handle itself moves with the panel during
            // the drag. Each move passes on only the step since the event before.
            const double x = static_cast<QMouseEvent*>(event)->globalPosition().x();
            dragHandle(x - dragStartX_);
            dragStartX_ = x;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Hdf5SidePanel::refreshToggle()
{
    toggle_->setChecked(open_);
    toggle_->setToolTip((open_ ? QStringLiteral("Hide") : QStringLiteral("Show")) + QStringLiteral(" HDF5 metadata"));
}

void Hdf5SidePanel::showViewer()
{
    if (!file_) {
        return;
    }
    const QString key = file_->versionKey();
    // The same version keeps its viewer, so closing and reopening the panel does not build it
    // again.
    if (viewer_ && viewerKey_ == key) {
        return;
    }
    if (viewer_) {
        viewer_->deleteLater();
    }
    viewerKey_ = key;
    // The viewer fetches the version itself (one download per version in the process) and shows a failed
    // download as its error.
    const std::shared_ptr<browser::FileDB> file = file_;
    // The lambda holds its own reference to the file, so the viewer can still fetch it after
    // setFile() has replaced file_.
    auto fetchFile = [file]() { return file->getFileFromDisk(); };
    auto* view = new viewers::Hdf5MetadataViewer(fetchFile, area_, 2000, &jsonContent);
    area_->layout()->addWidget(view);
    viewer_ = view;
}

}  // namespace sondrix::ui::opened
