/*
 * Shows a dataset's files as a wrapping list in which one entry stands for all versions sharing a
 * uuid, and turns clicks and menu choices into selection requests or file actions. The list groups
 * the flat file list, keeps an entry widget for each non-empty group and reuses these widgets over
 * refreshes. An entry does not set the list's selection itself: it asks through selectRequested,
 * and setSelected() later hands the panel's choice down to the entries through setGroup().
 * Opening, saving and ranking go through the replaceable FileActions; the real ones run as
 * detached coroutines, which may end after the widget that started them is gone.
 */
#include "ui/opened/file_selection.h"

#include <algorithm>

#include <iostream>

#include <QContextMenuEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include "browser/local_remote_queries.h"
#include "core/delay_timer.h"
#include "core/folders.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/opened/file_copies.h"
#include "ui/viewers/link_opener.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/transient_notice.h"

namespace sondrix::ui::opened {

using browser::FileDB;
using browser::FileDBType;
using browser::FileList;
using datasets::isFavourite;

namespace {

constexpr int kMaxListHeight = 150;

// The anchor can be destroyed while a task waits for its file. The QPointer is null by then and
// the message is dropped, instead of being shown on a dead widget.
void notice(const QPointer<QWidget>& anchor, const QString& text)
{
    if (anchor) {
        showTransientNotice(anchor, text);
    }
}

// The parameters are taken by value because the coroutine runs on after the click that started it,
// and its frame must own them. What gets opened is a copy in the data temp folder, so the external
// program does not work on the stored file. Each failure ends in a notice and an early return.
QCoro::Task<> openExternallyTask(FileDBPtr file, QPointer<QWidget> anchor)
{
    const std::optional<QString> path = co_await file->getFileFromDisk();
    if (!path) {
        notice(anchor, QStringLiteral("File does not exist: null"));
        co_return;
    }
    const CopyResult copy = makePrivateCopy(*path, core::getDataTempDir());
    if (!copy.path) {
        notice(anchor, copy.error);
        co_return;
    }
    std::cout << "copyFileToTemp " << copy.path->toStdString() << std::endl;
    std::cout << "open file externally " << copy.path->toStdString() << std::endl;
    // Tested on disk before the path is handed on, so that a missing copy gives this message and
    // not whatever the opener would report.
    if (!QFileInfo::exists(*copy.path)) {
        notice(anchor, QStringLiteral("File does not exist at path: ") + *copy.path);
        co_return;
    }
    // An empty string means success; any other text is shown to the user as it is.
    const QString failure = viewers::openLocalFileExternally(*copy.path);
    if (!failure.isEmpty()) {
        notice(anchor, failure);
    }
}

QCoro::Task<> saveToDownloadsTask(FileDBPtr file, QString datasetName, QString datasetUuid, QPointer<QWidget> anchor)
{
    const std::optional<QString> path = co_await file->getFileFromDisk();
    // isFile() is false for a missing path and also for a directory, so both end in this notice.
    // With no path at all the message ends in "null".
    if (!path || !QFileInfo(*path).isFile()) {
        notice(anchor, QStringLiteral("File does not exist at path: ") + path.value_or(QStringLiteral("null")));
        co_return;
    }
    const auto folder = downloadsFolder(qEnvironmentVariable("HOME"), datasetName, datasetUuid);
    if (!folder) {
        co_return;
    }
    const CopyResult copy = saveCopyInto(*path, *folder);
    // Success names the target folder, not the copied file; on failure the CopyResult carries the
    // text to show.
    notice(anchor, copy.path ? QStringLiteral("Saved to ") + *folder : copy.error);
}

// The menu actions of this widget pass 1 for a starred file, -1 for a hidden one and 0 to clear
// either. Exceptions stop here because the task is started detached, so no caller is left to
// handle them.
QCoro::Task<> setRankingTask(FileDBPtr file, qint64 ranking)
{
    try {
        co_await browser::FileUpdater::updateSingleFile(file, ranking);
    } catch (...) {
        // Logged by the updater; the next refresh shows what the stores hold.
    }
}

}  // namespace

// The lambdas receive the anchor as a raw pointer, but the task parameter is a QPointer: the
// conversion happens at the call, while the widget still exists. From then on the widget may go at
// any time.
FileActions realFileActions()
{
    FileActions a;
    a.openExternally = [](FileDBPtr f, QWidget* anchor) { core::detach(openExternallyTask(std::move(f), anchor)); };
    a.saveToDownloads = [](FileDBPtr f, QString name, QString uuid, QWidget* anchor) {
        core::detach(saveToDownloadsTask(std::move(f), std::move(name), std::move(uuid), anchor));
    };
    a.setRanking = [](FileDBPtr f, qint64 ranking) { core::detach(setRankingTask(std::move(f), ranking)); };
    return a;
}

// ---- one entry ----

FileWithVersionsWidget::FileWithVersionsWidget(FileSelectionWidget& list, datasets::FileGroup group, QWidget* parent)
    : QWidget(parent), list_(list), group_(std::move(group))
{
    setObjectName(QStringLiteral("fileEntry"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 4);
    row->setSpacing(5);
    star_ = new QLabel(this);
    star_->setPixmap(icons::IconProvider::named(QStringLiteral("star")).pixmap(16, 16));
    eye_ = new QLabel(this);
    eye_->setPixmap(icons::IconProvider::named(QStringLiteral("visibility_off")).pixmap(16, 16));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("fileLabel"));
    versionButton_ = new QToolButton(this);
    versionButton_->setObjectName(QStringLiteral("versionMenu"));
    versionButton_->setPopupMode(QToolButton::InstantPopup);
    versionButton_->setAutoRaise(true);
    versionButton_->setFixedHeight(20);
    // The menu is made once and owned by the button. redraw() only clears and refills it, so it
    // can rely on versionButton_->menu() being there.
    versionButton_->setMenu(new QMenu(versionButton_));
    row->addWidget(star_);
    row->addWidget(eye_);
    row->addWidget(label_);
    row->addWidget(versionButton_);
    const FileDB* sel = list_.selected().get();
    fileSelected_ = datasets::versionOrNewest(versions(), sel ? sel->versionId : -1);
    // Compares uuids, not versions: the entry stays marked whichever of its versions is the
    // selected one.
    selected_ = sel && sel->uuid == uuid();
    // Comes last, because it writes to all the child widgets made above.
    redraw();
}

// The name is taken from the first version. The trailing "-" leads over to the version button
// beside it: three versions of "run.hdf5" with the newest shown read "run.hdf5-" and then "V2". An
// empty group gives an empty label.
QString FileWithVersionsWidget::labelText() const
{
    if (versions().empty()) {
        return QString();
    }
    return versions().front()->filename + (versions().size() > 1 ? QStringLiteral("-") : QString());
}

void FileWithVersionsWidget::changeEvent(QEvent* event)
{
    // The label's colour is derived from the palette: a theme switch needs it again, once every palette
    // along the parents has settled.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // With this widget as its context, Qt drops the queued call if the widget is destroyed
        // before it runs.
        QMetaObject::invokeMethod(this, &FileWithVersionsWidget::redraw, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

// Brings the child widgets in line with group_, fileSelected_, selected_ and hovered_. It throws
// when a version carries another uuid than the group, since the label, the menu and the group-wide
// actions treat all versions as one file.
void FileWithVersionsWidget::redraw()
{
    for (const auto& v : versions()) {
        if (v->uuid != uuid()) {
            throw std::logic_error("Inconsistent UUIDs in fileList");
        }
    }
    // After a refresh fileSelected_ can still be an object from the earlier list. Looking it up
    // again by version id swaps in the object of the current group, which the pointer comparisons
    // in the menu loop depend on.
    if (fileSelected_) {
        fileSelected_ = datasets::versionOrNewest(versions(), fileSelected_->versionId);
    }
    // One starred version is enough to mark the whole entry, and the same goes for one hidden
    // version.
    const bool anyFavourite =
        std::any_of(versions().begin(), versions().end(), [](const FileDBPtr& f) { return isFavourite(*f); });
    const bool anyHidden =
        std::any_of(versions().begin(), versions().end(), [](const FileDBPtr& f) { return datasets::isHidden(*f); });
    star_->setVisible(anyFavourite);
    eye_->setVisible(anyHidden);
    label_->setText(labelText());
    QPalette pal = label_->palette();
    // Read from the entry's own palette and not from the label's, because the label's colour may
    // still carry the alpha set by an earlier call. Entries neither selected nor hovered are
    // dimmed to 170 of 255, about two thirds.
    QColor text = palette().color(QPalette::WindowText);
    if (!selected_ && !hovered_) {
        text.setAlpha(170);
    }
    pal.setColor(QPalette::WindowText, text);
    label_->setPalette(pal);

    versionButton_->setVisible(versions().size() > 1);
    QMenu* menu = versionButton_->menu();
    menu->clear();
    // Runs backwards so that the newest version is on top: three versions give V2, V1, V0. The
    // number is the position in versions(), not the versionId.
    for (int i = int(versions().size()) - 1; i >= 0; --i) {
        const FileDBPtr v = versions()[size_t(i)];
        QAction* a = menu->addAction(QStringLiteral("V%1").arg(i));
        a->setCheckable(true);
        a->setChecked(v == fileSelected_);
        // The file is captured by value, so the action keeps its own handle on it even if the
        // group is replaced while the menu exists.
        connect(a, &QAction::triggered, this, [this, v] {
            fileSelected_ = v;
            std::cout << "updated selected file " << v->uuid.toStdString() << " + " << v->versionId << std::endl;
            list_.requestSelect(v);
        });
        if (v == fileSelected_) {
            versionButton_->setText(a->text());
        }
    }
    update();
}

// Takes over new versions and a new selection state. If neither the versions nor the selected
// state differ, at most the shown version moves; otherwise the group is replaced and the version
// to show is worked out again.
void FileWithVersionsWidget::setGroup(datasets::FileGroup group, const FileDB* selected)
{
    const bool nowSelected = selected && selected->uuid == group.first;
    if (!datasets::areFilesDifferent(versions(), group.second) && nowSelected == selected_) {
        // Same versions and still selected, but the panel now holds another version: an entry
        // showing id 5 moves to 7 when 7 is selected. An entry that is not selected keeps what it
        // shows.
        if (selected && nowSelected && fileSelected_ && fileSelected_->versionId != selected->versionId) {
            fileSelected_ = datasets::versionOrNewest(versions(), selected->versionId);
            std::cout << "file changed " << uuid().toStdString() << " + " << selected->versionId << std::endl;
            redraw();
        }
        return;
    }
    // Both are copied before group_ is overwritten: versions() returns a reference into group_,
    // and the check further down compares the state before with the state after.
    const FileList old = versions();
    const FileDBPtr before = fileSelected_;
    group_ = std::move(group);
    selected_ = nowSelected;
    if (nowSelected) {
        fileSelected_ = datasets::versionOrNewest(versions(), selected->versionId);
    } else {
        // An entry that is not selected holds on to the version it was showing, looked up by id in
        // the new group.
        fileSelected_ = datasets::versionOrNewest(versions(), before ? before->versionId : -1);
    }
    // A group made up of nothing but HDF5_CACHE files is left out of the step to the newest
    // version below.
    const bool allCache = std::all_of(versions().begin(), versions().end(),
                                      [](const FileDBPtr& f) { return f->type == FileDBType::HDF5_CACHE; });
    const bool cacheOnly = fileSelected_ && fileSelected_->type == FileDBType::HDF5_CACHE && allCache;
    // Example: with versions 1 and 2 and 2 shown, version 3 arrives. The lookup by id first stays
    // at 2, which was the latest in the old list but is not in the new one, so the entry moves on
    // to 3. Had 1 been shown, it would stay at 1.
    if (!cacheOnly && before && fileSelected_ && datasets::isLatestVersion(*before, old) &&
        !datasets::isLatestVersion(*fileSelected_, versions())) {
        // A newer version arrived while the newest was shown: follow it.
        fileSelected_ = versions().back();
        if (selected_) {
            // The request waits for the event loop because setGroup() is called from loops in
            // rebuild() and setSelected(), and a request sent from here could lead back into them.
            // The entry may be deleted before the timer fires, hence the weak pointer.
            QPointer<FileWithVersionsWidget> self(this);
            const FileDBPtr newest = fileSelected_;
            QTimer::singleShot(0, this, [self, newest] {
                if (self) {
                    self->list_.requestSelect(newest);
                }
            });
        }
    }
    redraw();
}

// The first tap selects at once, without waiting to see whether a second one follows; a tap within
// 300 ms of the one before opens the file. Each tap restarts the window, so taps at 0, 200 and 400
// ms give select, open, open.
void FileWithVersionsWidget::tap()
{
    if (!fileSelected_) {
        return;
    }
    const core::TimePoint now = core::TimerSource::current().clock().now();
    // The clock is the wall clock in the application: one set back makes no double tap.
    const bool quick = lastTap_ && now >= *lastTap_ && now - *lastTap_ <= std::chrono::milliseconds(doubleTapMs);
    lastTap_ = now;
    if (quick) {
        list_.actions().openExternally(fileSelected_, this);
    } else {
        list_.requestSelect(fileSelected_);
    }
}

// Qt delivers the second press of a fast pair as a double-click event, whose default handler calls
// mousePressEvent() again. That is how tap() gets to see both presses.
void FileWithVersionsWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        tap();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The first string of each pair is the key on which runMenuAction() branches, so a change here
// needs its counterpart there. The two per-version entries appear only with more than one version;
// for a single version they would do the same as the group entries.
std::vector<std::pair<QString, QString>> FileWithVersionsWidget::menuEntries() const
{
    const bool fav = fileSelected_ && isFavourite(*fileSelected_);
    const bool hid = fileSelected_ && datasets::isHidden(*fileSelected_);
    std::vector<std::pair<QString, QString>> out;
    out.emplace_back(QStringLiteral("open"), QStringLiteral("Open file externally"));
    out.emplace_back(QStringLiteral("toggleFavorite"),
                     fav ? QStringLiteral("Un-star file") : QStringLiteral("Star file"));
    if (versions().size() > 1) {
        out.emplace_back(QStringLiteral("toggleFavoriteVersion"),
                         fav ? QStringLiteral("Un-star this file version") : QStringLiteral("Star this file version"));
    }
    out.emplace_back(QStringLiteral("toggleVisibility"),
                     hid ? QStringLiteral("Show file") : QStringLiteral("Hide file"));
    if (versions().size() > 1) {
        out.emplace_back(QStringLiteral("toggleVisibilityVersion"),
                         hid ? QStringLiteral("Show this version") : QStringLiteral("Hide this version"));
    }
    out.emplace_back(QStringLiteral("saveAs"), QStringLiteral("Save to Downloads"));
    return out;
}

// Starts one change per file and emits the signal once, after the last start. With the real
// actions the changes may still be running when a listener is called.
void FileWithVersionsWidget::setRankingOf(const FileList& targets, qint64 ranking)
{
    for (const auto& f : targets) {
        list_.actions().setRanking(f, ranking);
    }
    emit list_.rankingChanged();
}

void FileWithVersionsWidget::runMenuAction(const QString& value)
{
    if (!fileSelected_) {
        return;
    }
    // Copied because the calls below can lead back into setGroup(), which replaces fileSelected_.
    const FileDBPtr file = fileSelected_;
    const auto& all = versions();
    if (value == QLatin1String("open")) {
        list_.actions().openExternally(file, this);
    } else if (value == QLatin1String("toggleFavorite")) {
        // A single star makes the group count as starred: with one of three versions starred, all
        // three are set to 0. Only a group without a star is set to 1 throughout.
        const bool any = std::any_of(all.begin(), all.end(), [](const FileDBPtr& f) { return isFavourite(*f); });
        setRankingOf(all, any ? 0 : 1);
    } else if (value == QLatin1String("toggleFavoriteVersion")) {
        setRankingOf({file}, isFavourite(*file) ? 0 : 1);
    } else if (value == QLatin1String("toggleVisibility")) {
        // A partly hidden group is first hidden completely; the files are shown again only when
        // every version is hidden.
        const bool anyVisible =
            std::any_of(all.begin(), all.end(), [](const FileDBPtr& f) { return !datasets::isHidden(*f); });
        // uuid() refers into group_, which a listener of rankingChanged may cause to be replaced,
        // so the value is copied before the ranking changes start.
        const QString groupUuid = uuid();
        setRankingOf(all, anyVisible ? -1 : 0);
        // Moving on is needed only while hidden files are left out of the list. When they are
        // shown, the entry stays on screen and can stay selected.
        if (anyVisible && !list_.showHidden()) {
            list_.selectNextVisibleFile(groupUuid);
        }
    } else if (value == QLatin1String("toggleVisibilityVersion")) {
        const bool hideNow = !datasets::isHidden(*file);
        setRankingOf({file}, hideNow ? -1 : 0);
        if (hideNow && !list_.showHidden()) {
            FileDBPtr other;
            // Looks from the newest version backwards for another visible one and turns to another
            // file only if there is none. With versions 0, 1 and 2, hiding 2 while 1 is already
            // hidden selects 0.
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                if (*it != file && !datasets::isHidden(**it)) {
                    other = *it;
                    break;
                }
            }
            if (other) {
                list_.requestSelect(other);
            } else {
                list_.selectNextVisibleFile(uuid());
            }
        }
    } else if (value == QLatin1String("saveAs")) {
        list_.actions().saveToDownloads(file, list_.datasetName(), list_.datasetUuid(), this);
    }
}

void FileWithVersionsWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    for (const auto& [value, text] : menuEntries()) {
        QAction* a = menu.addAction(text);
        // The key travels in the action's data, because the visible text changes between star and
        // un-star or show and hide.
        a->setData(value);
    }
    // Blocks in its own event loop until the menu closes; the result is null when nothing was
    // chosen.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen) {
        runMenuAction(chosen->data().toString());
    }
}

void FileWithVersionsWidget::enterEvent(QEnterEvent* event)
{
    // Hovering changes two things: redraw() lifts the dimming of the label, and the repaint it
    // asks for makes paintEvent() draw the underline.
    hovered_ = true;
    redraw();
    QWidget::enterEvent(event);
}

void FileWithVersionsWidget::leaveEvent(QEvent* event)
{
    hovered_ = false;
    redraw();
    QWidget::leaveEvent(event);
}

void FileWithVersionsWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (selected_ || hovered_) {
        QPainter p(this);
        // A line of 2 px along the bottom edge; it fits into the 4 px bottom margin of the row and
        // so stays clear of the label.
        p.fillRect(QRect(0, height() - 2, width(), 2), palette().color(QPalette::WindowText));
    }
}

// ---- the list ----

FileSelectionWidget::FileSelectionWidget(QString datasetName, QString datasetUuid, FileActions actions, QWidget* parent)
    : QWidget(parent),
      datasetName_(std::move(datasetName)),
      datasetUuid_(std::move(datasetUuid)),
      actions_(std::move(actions))
{
    setObjectName(QStringLiteral("fileSelection"));
    // Gaps are filled member by member, so a caller can replace a single action and keep the real
    // ones for the rest. Afterwards all three are set, and entries call them without checking.
    const FileActions real = realFileActions();
    if (!actions_.openExternally) {
        actions_.openExternally = real.openExternally;
    }
    if (!actions_.saveToDownloads) {
        actions_.saveToDownloads = real.saveToDownloads;
    }
    if (!actions_.setRanking) {
        actions_.setRanking = real.setRanking;
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 5, 0, 5);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the viewport's width independent of the list's height, so
    // the entries do not wrap differently once the list starts to scroll.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setMaximumHeight(kMaxListHeight);
    scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    flow_ = new QWidget(scroll_);
    auto* flowLayout = new FlowLayout(flow_, 25);
    flowLayout->setContentsMargins(0, 0, 20, 0);
    scroll_->setWidget(flow_);
    // The viewport is watched and not this widget, because its width is what decides where the
    // entries wrap.
    scroll_->viewport()->installEventFilter(this);
    outer->addWidget(scroll_);
}

bool FileSelectionWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        fitHeight();
    }
    return QWidget::eventFilter(watched, event);
}

// The flow layout tells the height its rows need at the current width, and the result is clamped
// to 1 to 150 px: rows of 60 px give 60, rows of 400 px give 150 and a scrolling list.
void FileSelectionWidget::fitHeight()
{
    const int rows = flow_->layout()->heightForWidth(scroll_->viewport()->width());
    scroll_->setFixedHeight(std::clamp(rows, 1, kMaxListHeight));
}

void FileSelectionWidget::setFiles(const FileList& files, bool showHidden)
{
    // grouped_ lets the first call through even when it brings an empty list, which would not
    // differ from the initial files_. Later calls with equal content keep the groups and the
    // widgets as they are.
    if (grouped_ && showHidden == showHidden_ && !datasets::areFilesDifferent(files, files_)) {
        files_ = files;
        return;
    }
    files_ = files;
    showHidden_ = showHidden;
    grouped_ = true;
    groups_ = datasets::groupFilesByUuid(files_, showHidden_);
    rebuild();
}

// Matches the new groups with the existing widgets by uuid, so that an entry keeps its shown
// version, hover state and last tap over a refresh, while its place follows the new order.
void FileSelectionWidget::rebuild()
{
    std::map<QString, QPointer<FileWithVersionsWidget>> kept;
    for (const auto& e : entries_) {
        if (e) {
            kept[e->uuid()] = e;
        }
    }
    auto* layout = flow_->layout();
    while (layout->count() > 0) {
        // takeAt() hands over only the layout item. The widgets remain children of flow_ and are
        // added again below.
        delete layout->takeAt(0);
    }
    entries_.clear();
    for (const auto& group : groups_) {
        if (group.second.empty()) {
            continue;  // every version was a cache duplicate: nothing to show
        }
        QPointer<FileWithVersionsWidget> entry;
        if (auto it = kept.find(group.first); it != kept.end() && it->second) {
            entry = it->second;
            // Taking reused entries out of the map leaves those whose file is gone, and these are
            // deleted after the loop.
            kept.erase(it);
            entry->setGroup(group, selected_.get());
        } else {
            entry = new FileWithVersionsWidget(*this, group, flow_);
        }
        layout->addWidget(entry);
        entry->show();
        entries_.push_back(entry);
    }
    for (auto& [uuid, e] : kept) {
        if (e) {
            // Deletion is deferred because a rebuild can be set off by a signal that one of these
            // entries is just raising.
            e->deleteLater();
        }
    }
    fitHeight();
}

// Tells all entries, not just the old and the new one, as each works out its selected state from
// the uuid. setGroup() receives a copy of the group, so groups_ stays complete.
void FileSelectionWidget::setSelected(FileDBPtr file)
{
    selected_ = std::move(file);
    for (const auto& e : entries_) {
        if (e) {
            const auto it = std::find_if(groups_.begin(), groups_.end(),
                                         [&e](const datasets::FileGroup& g) { return g.first == e->uuid(); });
            if (it != groups_.end()) {
                e->setGroup(*it, selected_.get());
            }
        }
    }
}

std::vector<FileWithVersionsWidget*> FileSelectionWidget::entries() const
{
    std::vector<FileWithVersionsWidget*> out;
    for (const auto& e : entries_) {
        if (e) {
            out.push_back(e);
        }
    }
    return out;
}

// Searches the groups as the last rebuild left them. When no visible file is found nothing is
// emitted, and the selection stays where it is.
void FileSelectionWidget::selectNextVisibleFile(const QString& uuid)
{
    if (auto next = datasets::nextVisibleFile(groups_, uuid)) {
        emit selectRequested(next);
    }
}

}  // namespace sondrix::ui::opened
