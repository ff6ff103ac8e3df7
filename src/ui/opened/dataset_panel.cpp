/*
 * Shows one opened dataset as a header above a file row and a stack of viewers, and keeps them in
 * step as files are picked, dropped or refreshed. The constructor builds the widgets, shows a
 * first file and only then starts the refresher, whose changes come back through
 * onDatasetChanged(), which needs those widgets. User picks go through select() to
 * setFileToPlot(), which alone turns the stack to a file. The header, drop target, viewers and
 * refresher are handed the panel's own copy of the dataset, while the dataset list and the opened
 * tabs get fresh copies after a change. What a tab must remember lives in state_ and is handed out
 * by saveState().
 */
#include "ui/opened/dataset_panel.h"

#include <iostream>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_logger.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"
#include "datasets/file_groups.h"
#include "datasets/tab_actions.h"
#include "icons/icon_provider.h"
#include "ui/opened/drop/dataset_drop_target.h"
#include "ui/opened/hdf5_side_panel.h"
#include "ui/opened/header/dataset_header.h"
#include "ui/viewers/file_type_utils.h"
#include "ui/viewers/file_visualizer.h"
#include "ui/viewers/image/image_gallery_viewer.h"

namespace sondrix::ui::opened {

using browser::DatasetDB;
using browser::DatasetDBPtr;
using datasets::FileDBPtr;

namespace {

// The gallery is kept in fileViews_ beside the file views, which are keyed by versionKey(), so
// this text must differ from every version key.
const QString kGalleryKey = QStringLiteral("gallery_view");

// The versions whose file names are those of images.
browser::FileList imageVersions(const browser::FileList& files)
{
    browser::FileList images;
    std::copy_if(files.begin(), files.end(), std::back_inserter(images),
                 [](const FileDBPtr& f) { return viewers::isSupportedImage(f->filename); });
    return images;
}

bool anyHidden(const browser::FileList& files)
{
    return std::any_of(files.begin(), files.end(), [](const FileDBPtr& f) { return datasets::isHidden(*f); });
}

// The header and the drop target may outlive the panel's refreshes they were handed (they keep copies while
// uploads or edits run): each call checks that the panel is still there.
QCoro::Task<> refreshIfPanelAlive(QPointer<OpenedDatasetsPanel> panel, bool local)
{
    // The pointer is taken by value, so the coroutine owns a copy that reads null once the panel
    // is gone; the refresh then ends quietly.
    if (!panel) {
        co_return;
    }
    if (local) {
        co_await panel->refreshDatasetLocal();
    } else {
        co_await panel->refreshDatasetRemote();
    }
}

}  // namespace

HeaderFactory defaultHeaderFactory(const AppServices& services)
{
    // Captures the services by copy, because the factory is kept and called long after the
    // reference passed in may have ended.
    return [services](browser::DatasetDBPtr dataset, QWidget* parent) {
        return makeDatasetHeader(services, std::move(dataset), parent);
    };
}

FileViewFactory defaultFileViewFactory()
{
    return viewers::fileVisualizerFactory(viewers::standardViewers());
}

namespace {

// The services an embedder left empty: the real ones.
void fillDefaults(PanelOptions& options)
{
    if (!options.header) {
        options.header = defaultHeaderFactory(options.services);
    }
    if (!options.fileView) {
        options.fileView = defaultFileViewFactory();
    }
    if (!options.connected) {
        options.connected = [] { return core::connCheck().status == core::ConnectionStatus::connected; };
    }
    if (!options.lastViewed) {
        options.lastViewed = [](const QString& uuid) -> std::optional<QString> {
            try {
                return core::StorageService::instance().getLastViewed(uuid);
            } catch (...) {
                // A lookup that throws counts as no record: chooseFirstFile() can run inside the
                // constructor, and a storage failure must not stop the panel from opening.
                return std::nullopt;
            }
        };
    }
    if (!options.saveLastViewed) {
        options.saveLastViewed = [](const QString& ds, const QString& file) {
            // The save is not awaited, so a pick does not wait for storage.
            core::detach(core::StorageService::instance().saveLastViewed(ds, file));
        };
    }
    if (!options.firstFilePattern) {
        options.firstFilePattern = [] { return core::SettingsManager::getFirstFileGlobPattern(); };
    }
}

}  // namespace

// `dataset` must not be null. It is copied at once, so that the panel's own changes, such as the
// ranking taken over in onListChanged(), land in the copy and not in the caller's object. `list`
// may be null; each use tests for it.
OpenedDatasetsPanel::OpenedDatasetsPanel(DatasetDBPtr dataset, bool isLive, datasets::FocusNode focusNode,
                                         datasets::OpenedDatasetsNotifier& opened, browser::DsListNotifier* list,
                                         datasets::PanelState state, SaveState saveState, PanelOptions options,
                                         QWidget* parent)
    : QWidget(parent),
      dataset_(dataset->copyWith()),
      isLive_(isLive),
      focusNode_(focusNode),
      opened_(opened),
      list_(list),
      state_(std::move(state)),
      saveState_(std::move(saveState)),
      options_(std::move(options))
{
    setObjectName(isLive_ ? QStringLiteral("livePanel") : QStringLiteral("datasetPanel"));
    setFocusPolicy(Qt::StrongFocus);
    // Must come before any option is used: the header, view and pattern functions are called below
    // without a test for empty ones.
    fillDefaults(options_);
    // Read once per panel: a pattern changed later only reaches panels built after that.
    if (const auto pattern = options_.firstFilePattern()) {
        firstFileGlob_ = core::GlobPattern::parse(*pattern);
    }

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 4, 8, 4);
    rebuildHeader();
    buildFileArea();
    column_->addWidget(fileArea_, 1);

    connect(hiddenButton_, &QToolButton::clicked, this, &OpenedDatasetsPanel::toggleHiddenFiles);
    connect(galleryButton_, &QToolButton::clicked, this, &OpenedDatasetsPanel::switchToGalleryView);
    connect(fileList_, &FileSelectionWidget::selectRequested, this, &OpenedDatasetsPanel::select);

    // Needed before the first setFileToPlot(), which hands it the file.
    sidePanel_ = new Hdf5SidePanel(this);
    addDropTarget();
    fileList_->setFiles(dataset_->files, state_.showHiddenFiles);

    // A tab shown again shows the version it showed; else the first-file rule chooses.
    FileDBPtr first;
    if (state_.selectedVersionKey) {
        first = datasets::findVersion(dataset_->files, *state_.selectedVersionKey);
    }
    if (first) {
        // Either branch ends in setFileToPlot(), which clears isGalleryView, so a new panel starts
        // in the single file view. A remembered version that is no longer in the dataset gives a
        // null `first` and takes the other branch.
        setFileToPlot(first);
    } else {
        chooseFirstFile();
    }
    // setFileToPlot() refreshes the buttons only when it has a file; this call sets them up for a
    // dataset without one.
    refreshButtons();
    startRefresher();
    if (list_) {
        connect(list_, &browser::DsListNotifier::changed, this, &OpenedDatasetsPanel::onListChanged);
    }
    connect(&core::attributeOrderNotifier(), &core::ChangeNotifier::changed, this, &OpenedDatasetsPanel::rebuildHeader);
}

// Makes the widgets only; the constructor connects and fills them afterwards, so this has to run
// before its connects.
void OpenedDatasetsPanel::buildFileArea()
{
    fileArea_ = new QWidget(this);
    fileArea_->setObjectName(QStringLiteral("fileArea"));
    auto* area = new QVBoxLayout(fileArea_);
    area->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    fileList_ = new FileSelectionWidget(dataset_->name, dataset_->uuid, options_.fileActions, fileArea_);
    fileList_->setAutoFillBackground(true);
    hiddenButton_ = new QToolButton(fileArea_);
    hiddenButton_->setObjectName(QStringLiteral("hiddenFilesButton"));
    hiddenButton_->setAutoRaise(true);
    row->addWidget(fileList_, 1);
    galleryButton_ = new QToolButton(fileArea_);
    galleryButton_->setObjectName(QStringLiteral("galleryButton"));
    galleryButton_->setAutoRaise(true);
    row->addWidget(galleryButton_, 0, Qt::AlignTop);
    row->addWidget(hiddenButton_, 0, Qt::AlignTop);
    area->addLayout(row);
    viewers_ = new QStackedWidget(fileArea_);
    // This page stays in the stack throughout; setFileToPlot() turns to it when there is no file
    // to show.
    noFile_ = new QLabel(viewers_);
    noFile_->setObjectName(QStringLiteral("noFileMessage"));
    noFile_->setAlignment(Qt::AlignCenter);
    noFile_->setWordWrap(true);
    viewers_->addWidget(noFile_);
    area->addWidget(viewers_, 1);
}

void OpenedDatasetsPanel::addDropTarget()
{
    // Files dropped anywhere on the file area are uploaded into this dataset, then shown.
    auto* drop = new DatasetDropTarget(options_.services, dataset_, fileArea_);
    const QPointer<OpenedDatasetsPanel> self(this);
    drop->setOnScreen([self] { return self && self->isVisible() && self->isDatasetViewed(); });
    // The local refresh is passed first and the remote one second, the reverse of the header's
    // call in rebuildHeader(). Both have the same signature, so the compiler would not notice a
    // swap.
    drop->setRefreshers([self] { return refreshIfPanelAlive(self, true); },
                        [self] { return refreshIfPanelAlive(self, false); });
    // Goes through select() and not setFileToPlot(), so the uploaded file is also recorded as last
    // viewed.
    connect(drop, &DatasetDropTarget::fileToPlot, this, [this](const FileDBPtr& file) { select(file); });
}

void OpenedDatasetsPanel::startRefresher()
{
    datasets::DatasetRefresher::Steps steps =
        options_.refresh ? *options_.refresh : datasets::DatasetRefresher::defaultSteps();
    // The test handed over holds only while there is a connection and this dataset is on view, so
    // a panel in a background tab answers no. It may capture plain `this` because the refresher is
    // the panel's child.
    refresher_ = new datasets::DatasetRefresher(
        dataset_, [this] { return options_.connected() && isDatasetViewed(); }, std::move(steps), this);
    // Connected before start(), so that a change reported while starting is not missed.
    connect(refresher_, &datasets::DatasetRefresher::datasetChanged, this, &OpenedDatasetsPanel::onDatasetChanged);
    refresher_->start();
}

// A dataset is on view in the current tab or in the selected live tab. The uuids are compared
// because the panel holds a copy, so pointers would differ even for the same dataset.
bool OpenedDatasetsPanel::isDatasetViewed() const
{
    const auto current = opened_.currentViewDataset();
    if (current && current->datasetUuid() == dataset_->uuid) {
        return true;
    }
    const auto live = opened_.liveDataset();
    return live && live->dataset()->uuid == dataset_->uuid && opened_.isLiveTabSelected();
}

// The view of the selected version, or null without a selection. While the gallery is open this is
// still the view of the file shown before it, not the gallery.
QWidget* OpenedDatasetsPanel::fileView() const
{
    if (!selected_) {
        return nullptr;
    }
    const auto it = fileViews_.find(selected_->versionKey());
    return it == fileViews_.end() ? nullptr : it->second.data();
}

QString OpenedDatasetsPanel::noFileMessage() const
{
    return noFile_->text();
}

void OpenedDatasetsPanel::chooseFirstFile()
{
    const FileDBPtr first = datasets::firstFileToShow(dataset_->files, state_.showHiddenFiles,
                                                      options_.lastViewed(dataset_->uuid), firstFileGlob_);
    // A null result is passed on as it is and brings up the no-file message.
    setFileToPlot(first);
}

// Shows `file`, or the no-file message when it is null, and updates the list, side panel and state
// to match. It does not record the file as last viewed; that is left to the callers.
void OpenedDatasetsPanel::setFileToPlot(FileDBPtr file)
{
    state_.isGalleryView = false;
    sidePanel_->setFile(file);
    if (!file) {
        selected_.reset();
        state_.selectedVersionKey.reset();
        noFile_->setText(kNoFileMessage);
        viewers_->setCurrentWidget(noFile_);
        fileList_->setSelected(nullptr);
        saveState();
        return;
    }
    selected_ = file;
    const QString key = file->versionKey();
    // Creates an empty entry for a version not shown before. A viewer is built on first showing
    // and reused after that, so going back to a file finds it as it was left. An entry whose
    // widget has been destroyed reads as null and is built again.
    auto& view = fileViews_[key];
    if (!view) {
        std::cout << "adding file " << file->name.toStdString() << " " << key.toStdString() << std::endl;
        view = options_.fileView(file, dataset_, viewers_);
        viewers_->addWidget(view);
    }
    std::cout << "selectedFile " << file->uuid.toStdString() << " + " << file->versionId << std::endl;
    viewers_->setCurrentWidget(view);
    // A header from an embedder's factory need not be a DatasetHeader; it is then not told of the
    // selection.
    if (auto* header = qobject_cast<DatasetHeader*>(header_.data())) {
        header->setSelectedFile(file);
    }
    state_.selectedVersionKey = key;
    fileList_->setSelected(file);
    refreshButtons();
    // Comes last, so that the saved state holds the new key and the cleared gallery flag.
    saveState();
}

void OpenedDatasetsPanel::select(FileDBPtr file)
{
    // Two nulls count as the same pick. Keys are compared besides pointers because a refresh can
    // put a new object in place of the same version.
    const bool same = file == selected_ || (file && selected_ && file->versionKey() == selected_->versionKey());
    if (same && !state_.isGalleryView) {
        return;
    }
    if (same) {
        // A pick of the image shown before the gallery opened: leave the gallery for it.
        selected_.reset();
    }
    setFileToPlot(file);
    if (file) {
        // Records the file's uuid, which its versions share, so the record names the file and not
        // one version of it.
        options_.saveLastViewed(dataset_->uuid, file->uuid);
    }
}

void OpenedDatasetsPanel::selectNextFile()
{
    // Grouped afresh at each step, so the neighbour is sought among the present files under the
    // present hidden setting. Without a neighbour the selection stays. With the gallery open, a
    // step starts from the file shown before and leaves the gallery.
    const auto groups = datasets::groupFilesByUuid(dataset_->files, state_.showHiddenFiles);
    if (auto next = datasets::neighbourFile(groups, selected_.get(), 1)) {
        select(next);
    }
}

void OpenedDatasetsPanel::selectPreviousFile()
{
    const auto groups = datasets::groupFilesByUuid(dataset_->files, state_.showHiddenFiles);
    if (auto previous = datasets::neighbourFile(groups, selected_.get(), -1)) {
        select(previous);
    }
}

void OpenedDatasetsPanel::switchToGalleryView()
{
    std::cout << "gallery view shortcut" << std::endl;
    const browser::FileList images = imageVersions(dataset_->files);
    // refreshButtons() shows the button by the same count, so shortcut and button agree. Versions
    // are counted, not files: one image in two versions gives 2 and passes.
    if (images.size() <= 1) {
        return;
    }
    std::cout << "switching gallery view" << std::endl;
    if (state_.isGalleryView) {
        // Back to the file shown before; setFileToPlot leaves the gallery.
        const FileDBPtr shown = selected_;
        selected_.reset();
        setFileToPlot(shown);
        refreshButtons();
        return;
    }
    browser::FileList newest;
    for (const auto& [uuid, versions] : datasets::groupFilesByUuid(images, state_.showHiddenFiles)) {
        if (!versions.empty()) {
            // Takes the last version of a group as the newest, so it relies on groupFilesByUuid()
            // ordering them from old to new: of versions 1, 2, 3 it shows 3.
            newest.push_back(versions.back());
        }
    }
    auto& entry = fileViews_[kGalleryKey];
    if (entry) {
        // The gallery is built anew at each opening, to match the present files and hidden
        // setting. removeWidget() only takes the old one out of the stack, so it has to be deleted
        // separately.
        viewers_->removeWidget(entry);
        entry->deleteLater();
    }
    const QPointer<OpenedDatasetsPanel> self(this);
    entry = new viewers::ImageGallery(
        std::move(newest),
        [self](const FileDBPtr& picked) {
            if (self) {
                self->select(picked);
            }
        },
        viewers_);
    viewers_->addWidget(entry);
    viewers_->setCurrentWidget(entry);
    // selected_ is left alone, which is how the next switch finds its way back to the file. The
    // flag is set before refreshButtons(), which picks the tooltip by it.
    state_.isGalleryView = true;
    refreshButtons();
    saveState();
}

// Refills the list without choosing a file again, so the viewer stays on its file even if that is
// now hidden. An open gallery keeps its images until it is next opened.
void OpenedDatasetsPanel::toggleHiddenFiles()
{
    state_.showHiddenFiles = !state_.showHiddenFiles;
    fileList_->setFiles(dataset_->files, state_.showHiddenFiles);
    refreshButtons();
    saveState();
}

QCoro::Task<> OpenedDatasetsPanel::refreshDatasetLocal()
{
    // Passes on the refresher's own task, so nothing here runs after it; changes arrive through
    // onDatasetChanged().
    return refresher_->refreshDatasetLocal();
}

QCoro::Task<> OpenedDatasetsPanel::refreshDatasetRemote()
{
    return refresher_->refreshDatasetRemote();
}

// Runs when the refresher or the header reports that the shared dataset_ was changed in place,
// which is why it takes no argument.
void OpenedDatasetsPanel::onDatasetChanged()
{
    if (list_) {
        // Should this signal a list change at once, onListChanged() finds the copy just given,
        // whose modified time is equal and not later, and does nothing.
        list_->updateDataset(dataset_->copyWith());
    }
    opened_.updateDatasetDb(dataset_->copyWith());
    fileList_->setFiles(dataset_->files, state_.showHiddenFiles);
    if (!selected_) {
        chooseFirstFile();
        // Unlike the choice at start, a choice after a refresh changes the selection: it is recorded.
        if (selected_) {
            options_.saveLastViewed(dataset_->uuid, selected_->uuid);
        }
    } else if (auto same = datasets::findVersion(dataset_->files, selected_->versionKey())) {
        // Moves the selection to the refreshed object of the same version; its viewer is kept.
        // When the version is gone from the dataset, the old selection stays.
        selected_ = same;
    }
    rebuildHeader();
    refreshButtons();
}

void OpenedDatasetsPanel::onListChanged()
{
    if (!list_) {
        return;
    }
    for (const auto& entry : list_->datasets()) {
        if (entry->uuid != dataset_->uuid) {
            continue;
        }
        // Only a differing entry with a later modified time counts: one from 10:05 against 10:00
        // here is used, one from 10:00 is not. Only its ranking is taken over; dataset_->modified
        // stays, so the entry still counts as later at the next change.
        if (!DatasetDB::areDatasetsEquivalent(*entry, *dataset_) && entry->modified > dataset_->modified) {
            dataset_->ranking = entry->ranking;
            rebuildHeader();
        }
        return;
    }
}

void OpenedDatasetsPanel::rebuildHeader()
{
    // The real header is kept and redrawn, so an edit under way in it survives a refresh of the dataset.
    if (auto* kept = qobject_cast<DatasetHeader*>(header_.data()); kept && kept->dataset() == dataset_) {
        kept->rebuild();
        return;
    }
    // Reached for the first header, and at each call for one that is not a DatasetHeader, since
    // that cannot be told to redraw itself.
    QWidget* fresh = options_.header(dataset_, this);
    if (auto* header = qobject_cast<DatasetHeader*>(fresh)) {
        const QPointer<OpenedDatasetsPanel> self(this);
        header->setLive(isLive_);
        header->setDatasetList(list_.data());
        header->setSelectedFile(selected_);
        header->setRefreshers([self] { return refreshIfPanelAlive(self, false); },
                              [self] { return refreshIfPanelAlive(self, true); });
        connect(header, &DatasetHeader::datasetChanged, this, &OpenedDatasetsPanel::onDatasetChanged);
    }
    if (header_) {
        column_->replaceWidget(header_, fresh);
        header_->deleteLater();
    } else {
        // Index 0 keeps the header above the file area, whichever was added first.
        column_->insertWidget(0, fresh);
    }
    header_ = fresh;
}

void OpenedDatasetsPanel::refreshButtons()
{
    const bool any = anyHidden(dataset_->files);
    // Shown whenever the dataset has hidden files, also while they are listed, so that they can be
    // hidden again.
    hiddenButton_->setVisible(any);
    galleryButton_->setVisible(imageVersions(dataset_->files).size() > 1);
    galleryButton_->setIcon(icons::IconProvider::named(QStringLiteral("photo_library")));
    galleryButton_->setToolTip(state_.isGalleryView ? QStringLiteral("Single file view (Cmd + G)")
                                                    : QStringLiteral("Gallery view (Cmd + G)"));
    QColor eye = icons::IconProvider::themeColor();
    if (!state_.showHiddenFiles) {
        // An alpha of 50 out of 255, about a fifth, dims the eye while hidden files are left out
        // of the list.
        eye.setAlpha(50);
    }
    hiddenButton_->setIcon(icons::IconProvider::named(QStringLiteral("visibility"), eye));
    hiddenButton_->setToolTip(state_.showHiddenFiles ? QStringLiteral("Hide hidden files")
                                                     : QStringLiteral("Show hidden files"));
}

void OpenedDatasetsPanel::saveState()
{
    if (saveState_) {
        saveState_(state_);
    }
}

// True means the intent was meant for the panel, even if nothing changed, as with a next file that
// does not exist. False leaves it to the caller.
bool OpenedDatasetsPanel::handleIntent(HomeIntent intent)
{
    switch (intent) {
        case HomeIntent::NextFileIntent:
            selectNextFile();
            return true;
        case HomeIntent::PreviousFile:
            selectPreviousFile();
            return true;
        case HomeIntent::GalleryViewIntent:
            switchToGalleryView();
            return true;
        default:
            return false;
    }
}

void OpenedDatasetsPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The side panel is in no layout here, so it has to be placed again after each resize.
    sidePanel_->place(false);
}

void OpenedDatasetsPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape anywhere in the panel closes the metadata side panel, and goes no further.
    if (event->key() == Qt::Key_Escape) {
        if (sidePanel_->isOpen()) {
            sidePanel_->setOpen(false);
        }
        // Accepted even when the side panel was already closed, so the widgets around the panel do
        // not see an Escape that arrives here.
        event->accept();
        return;
    }
    // The base class ignores keys it does not use, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

void OpenedDatasetsPanel::mousePressEvent(QMouseEvent* event)
{
    std::cout << "requesting focus" << std::endl;
    // Presses that child widgets ignore arrive here too, so a click on an inactive spot brings the
    // keys, Escape among them, to this panel.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

}  // namespace sondrix::ui::opened
