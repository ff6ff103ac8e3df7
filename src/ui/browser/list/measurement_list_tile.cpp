/*
 * Draws one dataset as a card and turns taps, right clicks and a timer into work on that dataset
 * and on the shared list. build() makes the child widgets afresh, while paintEvent() works out the
 * card and stripe colours at each paint, so a change of content needs a rebuild and a change of
 * open tabs only a repaint. Opening and re-reading are coroutines that copy what they need from
 * the tile before they wait, because the tile may be destroyed meanwhile. Their results go back
 * through the list notifier, whose change signal makes the tile compare its content key and
 * rebuild if it differs.
 */
#include "ui/browser/list/measurement_list_tile.h"

#include <algorithm>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "browser/attribute_ordering.h"
#include "browser/error_text.h"
#include "browser/local_db_manager.h"
#include "browser/local_remote_queries.h"
#include "browser/query_selection.h"
#include "browser/schema_compliance.h"
#include "client/api_client.h"
#include "client/app_exception.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "localdb/dataset_dao.h"
#include "ui/dataset_actions/dataset_menus.h"
#include "ui/widgets/floating_panel.h"
#include "ui/widgets/icon_label.h"
#include "ui/widgets/theme_colors.h"
#include "ui/widgets/theme_roles.h"
#include "ui/widgets/transient_notice.h"

namespace sondrix::ui::browserlist {

using browser::DatasetDBPtr;

namespace {

const QColor kOpenStripe(89, 105, 158);
const QColor kLiveStripe(94, 158, 89);
constexpr int kStripeWidth = 3;
constexpr int kFadeWidth = 24;

// Called from catch blocks, where there is a current exception for the error text to describe.
void logCaught(const QString& message)
{
    core::logger().error(message, browser::currentErrorText(), core::StackTrace::capture());
}

QToolButton* iconButton(const QString& name, int size, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(size, size));
    button->setIcon(icons::IconProvider::named(name));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* iconLabel(const QString& name, int size, const QString& objectName, QWidget* parent)
{
    auto* label = new IconLabel(name, size, parent);
    label->setObjectName(objectName);
    return label;
}

QString collectedText(const browser::DatasetDB& d)
{
    // An invalid time gives the word "null" instead of an empty line. The text stops at seconds
    // and contentKey() uses it too, so a change of milliseconds alone does not rebuild a tile.
    const QDateTime local = d.collected.toLocalTime().toQDateTime().toLocalTime();
    return local.isValid() ? local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("null");
}

// Orders the keys by the priority attributes from the settings, then looks each value up again by
// its key. A key that comes back without a match in the map is skipped, so the text holds values
// of this dataset only.
QString attributeValuesText(const browser::DatasetDB& d)
{
    QStringList keys;
    for (const auto& [key, value] : d.attributes) {
        keys << key;
    }
    QStringList values;
    for (const QString& key : browser::orderAttributeKeys(keys, core::SettingsManager::getPriorityAttributes())) {
        if (const QString* v = d.attributes.find(key)) {
            values << *v;
        }
    }
    return values.join(QStringLiteral(", "));
}

}  // namespace

// --- OneLineText ---

OneLineText::OneLineText(const QString& text, int pointSize, QWidget* parent) : QWidget(parent), text_(firstLine(text))
{
    QFont f = font();
    // The size is applied in pixels: passing 14 gives a 14 pixel font.
    f.setPixelSize(pointSize);
    setFont(f);
    // Ignored lets the layout squeeze the line below its text width, so a long name cannot widen
    // the tile; paintEvent() fades what does not fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString OneLineText::firstLine(const QString& text)
{
    // "Run 1\nsecond line" gives "Run 1"; a text without a break is taken whole.
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    return cut < 0 ? text : text.left(cut);
}

QSize OneLineText::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize OneLineText::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void OneLineText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor color = palette().color(QPalette::WindowText);
    if (fontMetrics().horizontalAdvance(text_) <= width()) {
        p.setPen(color);
    } else {
        // The fade covers the last kFadeWidth pixels: at a width of 200 it runs from opaque at x =
        // 176 to transparent at x = 200. Left of its start a gradient repeats its first colour, so
        // the rest of the line is solid.
        QLinearGradient fade(width() - kFadeWidth, 0, width(), 0);
        fade.setColorAt(0, color);
        QColor clear = color;
        clear.setAlpha(0);
        fade.setColorAt(1, clear);
        p.setPen(QPen(QBrush(fade), 1));
    }
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

// --- CloudDownloadIcon ---

CloudDownloadIcon::CloudDownloadIcon(std::function<void()> onPressed, QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("cloudDownloadIcon"));
    setAutoRaise(true);
    setIconSize(QSize(12, 12));
    setToolTip(QStringLiteral("Download"));
    setFocusPolicy(Qt::NoFocus);
    updateIcon();
    connect(this, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

void CloudDownloadIcon::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    updateIcon();
    QToolButton::enterEvent(event);
}

void CloudDownloadIcon::leaveEvent(QEvent* event)
{
    hovered_ = false;
    updateIcon();
    QToolButton::leaveEvent(event);
}

void CloudDownloadIcon::updateIcon()
{
    setIcon(icons::IconProvider::named(hovered_ ? QStringLiteral("cloud_download") : QStringLiteral("cloud_queue")));
}

// --- MeasurementListTile ---

MeasurementListTile::MeasurementListTile(const AppServices& services, DatasetDBPtr dataset,
                                         browser::DsListNotifier* list, bool pickMode, DatasetPicked onDatasetPicked,
                                         QWidget* parent)
    : QWidget(parent),
      dataset_(std::move(dataset)),
      list_(list),
      services_(services),
      opened_(pickMode ? nullptr : services.openedDatasets),
      pickMode_(pickMode),
      onDatasetPicked_(std::move(onDatasetPicked))
{
    setObjectName(QStringLiteral("measurementListTile"));
    // Runs before applyHeight() reads the shared height. The tile connects to the height notifier
    // only further down, so a change made by this call cannot rebuild it halfway through
    // construction.
    core::calcDatasetTileHeight();
    applyHeight();
    build();
    connect(&core::datasetTileHeightNotifier(), &core::ChangeNotifier::changed, this, [this] {
        applyHeight();
        build();
    });
    connect(&core::attributeOrderNotifier(), &core::ChangeNotifier::changed, this, [this] { build(); });
    if (opened_) {
        // A repaint is enough: paintEvent() asks for the card and stripe colours again, and the
        // child widgets do not depend on the open tabs.
        connect(opened_, &datasets::OpenedDatasetsNotifier::changed, this, qOverload<>(&QWidget::update));
    }
    if (list_) {
        connect(list_, &browser::DsListNotifier::changed, this, [this] {
            // The list reports changes that may concern other rows, so the tile rebuilds only when
            // its own content differs from what it last showed. The selection is not part of the
            // key and is refreshed on every notice.
            if (contentKey() != shownKey_) {
                build();
            }
            selectionLayer_->setVisible(isSelectedInList());
        });
    }
    refreshTimer_.setInterval(refreshIntervalMs);
    connect(&refreshTimer_, &core::DelayTimer::timeout, this, [this] { core::detach(updateTile()); });
    refreshTimer_.start();
}

void MeasurementListTile::applyHeight()
{
    setFixedHeight(int(core::datasetTileHeightNotifier().value()));
}

// Makes the contents from scratch; it runs at construction and again on a change of height,
// attribute order or content. clearContents() has to come first, because Qt does not install a new
// layout on a widget that still has one.
void MeasurementListTile::build()
{
    clearContents();
    auto* row = new QHBoxLayout(this);
    // The left margin of 3 + 6 = 9 pixels keeps the contents clear of the stripe painted at the
    // edge.
    row->setContentsMargins(kStripeWidth + 6, 4, 6, 4);
    row->setSpacing(6);
    if (!pickMode_) {
        addLikeButton(row);
    }
    texts_ = buildTexts();
    row->addWidget(texts_, 1);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    syncStatus_ = fileSyncStatusWidget();
    right->addWidget(syncStatus_, 0, Qt::AlignRight | Qt::AlignTop);
    right->addStretch();
    warning_ = new WarningIconWithOverlay(dataset_, browser::firstIncludedSchema(browser::selectedScope()), this);
    right->addWidget(warning_, 0, Qt::AlignRight | Qt::AlignBottom);
    row->addLayout(right);

    // Made after the other children, so that it lies over them.
    buildSelectionLayer();
    // Stored once the contents stand, so the next list notice is compared with what is really on
    // screen.
    shownKey_ = contentKey();
    update();
}

void MeasurementListTile::clearContents()
{
    // Rebuilt whole on a change of the height or the attribute order: a tile is small.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Children that are windows of their own, such as a popup menu, are not part of the card
        // and stay.
        if (!child->isWindow()) {
            // Later: the rebuild may run inside a signal of one of them.
            child->hide();
            // Without its parent the old widget can no longer be found by a second rebuild that
            // comes before the deferred deletion.
            child->setParent(nullptr);
            child->deleteLater();
        }
    }
    // Deletes the layout and its nested layouts, not the widgets. On the first build there is
    // none, and deleting null does nothing.
    delete layout();
    // In pick mode build() adds no like button, so the pointer has to be null there and not left
    // at an old one.
    likeButton_ = nullptr;
}

void MeasurementListTile::addLikeButton(QHBoxLayout* row)
{
    // A ranking of 1 or more shows the filled heart, 0 the outline, and a negative one the
    // crossed-out eye.
    const QString icon = dataset_->ranking >= 1   ? QStringLiteral("favorite")
                         : dataset_->ranking == 0 ? QStringLiteral("favorite_border")
                                                  : QStringLiteral("visibility_off");
    likeButton_ = iconButton(icon, 15, this);
    likeButton_->setObjectName(QStringLiteral("likeButton"));
    likeButton_->setProperty("iconName", icon);
    likeButton_->setAccessibleName(favouriteToggleName(dataset_->ranking));
    connect(likeButton_, &QToolButton::clicked, this, [this] { core::detach(onLikeClicked()); });
    row->addWidget(likeButton_, 0, Qt::AlignVCenter);
}

QWidget* MeasurementListTile::buildTexts()
{
    auto* texts = new QWidget(this);
    // Lets presses on the text pass through to the tile, which handles the taps.
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new OneLineText(dataset_->name, 14, texts));
    column->addWidget(new OneLineText(collectedText(*dataset_), 11, texts));
    // An empty attribute map or a missing description adds no line, whatever the settings say, so
    // a tile has between two and four lines.
    if (!dataset_->attributes.empty() && core::SettingsManager::getIsAttributesShownInDatasetTile()) {
        column->addWidget(new OneLineText(attributeValuesText(*dataset_), 11, texts));
    }
    if (dataset_->description && core::SettingsManager::getIsDescriptionShownInDatasetTile()) {
        column->addWidget(new OneLineText(*dataset_->description, 11, texts));
    }
    column->addStretch();
    return texts;
}

void MeasurementListTile::buildSelectionLayer()
{
    // A translucent sheet over the whole card. It belongs to no layout, so its geometry is set by
    // hand here and in resizeEvent(), and it lets the mouse through to the buttons below.
    selectionLayer_ = new QWidget(this);
    selectionLayer_->setObjectName(QStringLiteral("selectionLayer"));
    selectionLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Painted at each paint: the layer follows a theme switch.
    fillWithThemeColor(selectionLayer_, [this](const QWidget*) { return selectionColor(); });
    selectionLayer_->setGeometry(rect());
    selectionLayer_->setVisible(isSelectedInList());
    selectionLayer_->raise();
}

QColor MeasurementListTile::cardColor() const
{
    const core::ColorScheme scheme = themeScheme(this);
    return isInOpenTabs() ? orFallback(scheme.onInverseSurface, scheme.surface)
                          : orFallback(scheme.surfaceContainer, scheme.surface);
}

QColor MeasurementListTile::selectionColor() const
{
    const core::ColorScheme scheme = themeScheme(this);
    QColor layer = orFallback(scheme.primaryContainer, scheme.primary);
    // 90 of 255 is about 35 percent opacity, so the texts stay readable under the layer.
    layer.setAlpha(90);
    return layer;
}

QString MeasurementListTile::contentKey() const
{
    const auto& d = *dataset_;
    // Changes of the open or live state are left out on purpose: they show only in colours that
    // paintEvent() reads afresh.
    QStringList parts{d.name,
                      collectedText(d),
                      attributeValuesText(d),
                      d.description.value_or(QString()),
                      QString::number(d.ranking),
                      QString::number(int(d.getFilesSyncStatus()))};
    // The values text does not name its keys, so without this a renamed key with an unchanged
    // value would go unnoticed.
    for (const auto& [key, value] : d.attributes) {
        parts << key;
    }
    // A control character as separator keeps neighbouring parts apart: "ab", "c" and "a", "bc"
    // give different keys.
    return parts.join(QChar(0x1f));
}

QWidget* MeasurementListTile::fileSyncStatusWidget()
{
    switch (dataset_->getFilesSyncStatus()) {
        case browser::SyncStatus::synchronized:
            return iconLabel(QStringLiteral("download_done"), 12, QStringLiteral("syncedIcon"), this);
        case browser::SyncStatus::remote: {
            // clearContents() takes the button away from the tile and deletes it later, so the
            // button can outlive the tile and its callback has to check.
            QPointer<MeasurementListTile> self(this);
            return new CloudDownloadIcon(
                [self] {
                    if (self) {
                        // Passing false brings the dataset up to date without opening a tab for
                        // it.
                        core::detach(self->openNewDataset(false));
                    }
                },
                this);
        }
        case browser::SyncStatus::uploadPending:
            return iconLabel(QStringLiteral("sync"), 13, QStringLiteral("uploadPendingIcon"), this);
    }
    // Other states get an empty widget, so the corner of the layout is filled and syncStatus_ is
    // not null after a build.
    return new QWidget(this);
}

QColor MeasurementListTile::stripeColor() const
{
    if (pickMode_ || !opened_) {
        return Qt::transparent;
    }
    // While the live tab is selected only its dataset can have a stripe; the current view is
    // consulted only otherwise. Both are matched by uuid, so another object for the same dataset
    // still counts.
    if (opened_->isLiveDatasetSelected()) {
        // The live tab's dataset: green while one of its files is being written.
        const auto live = opened_->liveDataset();
        if (!live || live->dataset()->uuid != dataset_->uuid) {
            return Qt::transparent;
        }
        return dataset_->isAnyFileWriting() ? kLiveStripe : kOpenStripe;
    }
    const auto current = opened_->currentViewDataset();
    return current && current->datasetUuid() == dataset_->uuid ? kOpenStripe : QColor(Qt::transparent);
}

bool MeasurementListTile::isSelectedInList() const
{
    return list_ && list_->selectedUuids().contains(dataset_->uuid);
}

bool MeasurementListTile::isInOpenTabs() const
{
    return opened_ && opened_->getDatasetIfOpened(dataset_->uuid) != nullptr;
}

QStringList MeasurementListTile::shownTexts() const
{
    QStringList out;
    // The lines were created from top to bottom, and findChildren() lists children in that order.
    for (const auto* t : texts_->findChildren<OneLineText*>()) {
        out << t->text();
    }
    return out;
}

void MeasurementListTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The card goes first because it fills the whole area; the stripe and the one-pixel line at
    // the bottom are painted over it.
    p.fillRect(rect(), cardColor());
    const QColor stripe = stripeColor();
    if (stripe.alpha() > 0) {
        p.fillRect(QRect(0, 0, kStripeWidth, height()), stripe);
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Midlight));
}

void MeasurementListTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before the first build() has made the layer.
    if (selectionLayer_) {
        selectionLayer_->setGeometry(rect());
        selectionLayer_->raise();
    }
}

void MeasurementListTile::mousePressEvent(QMouseEvent* event)
{
    // Remembers that the press began on this tile, so a release without one is not taken for a
    // tap.
    pressed_ = event->button() == Qt::LeftButton;
    if (event->button() == Qt::RightButton && !pickMode_) {
        // The menu opens on the press, not on the release.
        onRightClick(event->globalPosition().toPoint());
    }
    event->accept();
}

void MeasurementListTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Sliding off the tile before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && pressed_ && rect().contains(event->position().toPoint())) {
        pressed_ = false;
        tap(event->modifiers());
    }
    event->accept();
}

// Pick mode hands the dataset over and ignores modifiers. Otherwise a modifier changes the
// selection, and a plain tap opens the dataset only while nothing is selected. With a selection,
// the first plain tap just clears it and a second one opens.
void MeasurementListTile::tap(Qt::KeyboardModifiers modifiers)
{
    if (pickMode_) {
        if (onDatasetPicked_) {
            onDatasetPicked_(dataset_);
        }
        return;
    }
    // On macOS Qt reports Command as ControlModifier and the Control key as MetaModifier, so
    // testing both covers either key on each platform.
    const bool controlOrCommand = modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (!list_) {
        return;
    }
    if (controlOrCommand || shift) {
        list_->toggleDatasetSelection(dataset_->uuid, controlOrCommand, shift);
    } else if (list_->selectedUuids().isEmpty()) {
        core::detach(onClick());
    } else {
        list_->clearSelection();
    }
}

QCoro::Task<> MeasurementListTile::onClick()
{
    // The flag stays set while an open is waiting, so a double click does not add a second tab.
    if (openInFlight_ || !opened_) {
        co_return;
    }
    // A dataset that already has a tab is brought to the front without being read again.
    if (auto tab = opened_->getDatasetIfOpened(dataset_->uuid)) {
        opened_->setCurrentViewDataset(tab);
        co_return;
    }
    openInFlight_ = true;
    QPointer<MeasurementListTile> self(this);
    try {
        co_await openNewDataset(true);
    } catch (...) {
        logCaught(QStringLiteral("Failed to open the dataset: "));
    }
    // The tile may have scrolled out and been deleted during the wait, so its member is touched
    // only after this check. Standing after the try block, the reset covers success and failure
    // alike.
    if (self) {
        openInFlight_ = false;
    }
}

QCoro::Task<> MeasurementListTile::openNewDataset(bool openPlotPanel)
{
    // Copies taken before the first wait; from there on no member is used, as the tile may be
    // gone. If either update throws, the list is not touched and no tab opens; onClick() logs that
    // error.
    const DatasetDBPtr dataset = dataset_;
    const QPointer<browser::DsListNotifier> list = list_;
    const QPointer<datasets::OpenedDatasetsNotifier> opened = opened_;
    co_await dataset->updateLocalDs();
    co_await dataset->updateRemoteDsAndSyncToLocalDb();
    if (list) {
        list->replaceDataset(dataset);
    }
    // The download icon passes false and ends with the list updated. A click passes true and also
    // gets a tab, provided the open tabs still exist.
    if (openPlotPanel && opened) {
        opened->addNewDataset(std::make_shared<datasets::OpenedDataset>(dataset));
    }
}

QCoro::Task<> MeasurementListTile::onLikeClicked()
{
    // The shared pointer keeps the dataset alive through the wait even if the tile goes away, so
    // the list can still receive the result.
    const DatasetDBPtr dataset = dataset_;
    const QPointer<browser::DsListNotifier> list = list_;
    const QPointer<QWidget> context(this);
    co_await toggleFavourite(services_, dataset, context);
    if (list) {
        try {
            list->replaceDataset(dataset);
        } catch (...) {
            logCaught(QStringLiteral("Failed to update the dataset list: "));
        }
    }
}

QMenu* MeasurementListTile::onRightClick(QPoint globalPos)
{
    if (pickMode_ || !list_) {
        return nullptr;
    }
    const auto selected = list_->getSelectedDatasets();
    std::vector<MenuEntry> entries;
    std::function<QCoro::Task<>(QString)> choose;
    // The menu for several datasets appears only when the clicked row is one of them. With A and B
    // selected, a right click on A acts on both, while one on C acts on C alone.
    if (isSelectedInList() && selected.size() > 1) {
        auto menu = std::make_shared<DatasetMultiSelectionMenu>(selected, list_, this);
        entries = menu->buildDropdownItems();
        // The captured shared pointer keeps the menu object alive for as long as the popup's
        // connection holds this function.
        choose = [menu](QString value) { return menu->onItemClicked(std::move(value)); };
    } else {
        auto menu = std::make_shared<DatasetCopyMenu>(dataset_, list_, this);
        entries = menu->buildDropdownItems();
        choose = [menu](QString value) { return menu->onItemClicked(std::move(value)); };
    }
    QMenu* popup = popupEntries(this, entries, globalPos);
    QPointer<MeasurementListTile> self(this);
    connect(popup, &QMenu::triggered, this, [self, choose](QAction* action) {
        // Entries without data carry no choice and are ignored.
        if (self && action->data().isValid()) {
            core::detach(choose(action->data().toString()));
        }
    });
    return popup;
}

QCoro::Task<> MeasurementListTile::updateTile()
{
    if (!list_) {
        co_return;
    }
    const auto unsynced = list_->getUnsyncedDatasets();
    // Only the first refreshedUnsyncedCount entries get a re-read per tick: of 8 unsynced datasets
    // the first 5, of 2 both. Every tile runs its own timer, so this limit keeps a long queue from
    // reading the database all at once.
    const auto end = unsynced.begin() + std::min<qsizetype>(refreshedUnsyncedCount, qsizetype(unsynced.size()));
    const bool due =
        std::any_of(unsynced.begin(), end, [this](const DatasetDBPtr& d) { return d->uuid == dataset_->uuid; });
    if (!due) {
        co_return;
    }
    // As in openNewDataset(), the copies replace the members once the coroutine waits.
    const DatasetDBPtr dataset = dataset_;
    const QPointer<browser::DsListNotifier> list = list_;
    co_await dataset->updateLocalDs();
    if (list) {
        list->updateDataset(dataset);
    }
}

}  // namespace sondrix::ui::browserlist
