#pragma once
// The content of one tab, ordinary or live: the header, the file list with its buttons and the area that
// shows the chosen file version. It chooses the first file to show, records the file viewed, and keeps its
// own copy of the dataset fresh (local 1 s, remote 3 s, single-flight) while it is viewed and online.
// The header and the file view come from factories, so the panel does not depend on how they are drawn.
// THREADING: main thread only (widgets).
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/ds_list_notifier.h"
#include "core/glob_pattern.h"
#include "datasets/dataset_refresher.h"
#include "datasets/opened_datasets_notifier.h"
#include "ui/opened/file_selection.h"
#include "ui/widgets/app_services.h"
#include "ui/widgets/home_intent.h"

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace sondrix::ui::opened {

class Hdf5SidePanel;

// The panel's top: the dataset's name and controls.
using HeaderFactory = std::function<QWidget*(browser::DatasetDBPtr dataset, QWidget* parent)>;
// The view of one file version; the panel keeps one per version key while it lives.
using FileViewFactory =
    std::function<QWidget*(std::shared_ptr<browser::FileDB> file, browser::DatasetDBPtr dataset, QWidget* parent)>;

// The dataset header: rename, favourite, edit, export, copy and the information rows, saving through `services`.
HeaderFactory defaultHeaderFactory(const AppServices& services);
// The file visualiser: the download with its progress, then the viewer that fits the file.
FileViewFactory defaultFileViewFactory();

struct PanelOptions {
    AppServices services;                                      // what the header and the dropped files save through
    HeaderFactory header;                                      // empty: defaultHeaderFactory()
    FileViewFactory fileView;                                  // empty: defaultFileViewFactory()
    FileActions fileActions;                                   // empty members: the real actions
    std::optional<datasets::DatasetRefresher::Steps> refresh;  // none: the dataset's own re-reads
    std::function<bool()> connected;                           // empty: the connectivity watch
    // The file uuid last viewed in a dataset and its recording; empty: the per-user store.
    std::function<std::optional<QString>(const QString& datasetUuid)> lastViewed;
    std::function<void(const QString& datasetUuid, const QString& fileUuid)> saveLastViewed;
    // The first-file pattern; empty: the per-user preference.
    std::function<std::optional<QString>()> firstFilePattern;
};

inline const QString kNoFileMessage = QStringLiteral(
    "This dataset does not contain (yet) any file which be visualized. \nNote: files upload may be pending.");

class OpenedDatasetsPanel : public QWidget, public IntentHandler {
    Q_OBJECT
public:
    using SaveState = std::function<void(const datasets::PanelState&)>;

    OpenedDatasetsPanel(browser::DatasetDBPtr dataset, bool isLive, datasets::FocusNode focusNode,
                        datasets::OpenedDatasetsNotifier& opened, browser::DsListNotifier* list,
                        datasets::PanelState state = {}, SaveState saveState = {}, PanelOptions options = {},
                        QWidget* parent = nullptr);

    const browser::DatasetDBPtr& dataset() const { return dataset_; }
    bool isLive() const { return isLive_; }
    datasets::FocusNode focusNode() const { return focusNode_; }
    datasets::FileDBPtr selectedFile() const { return selected_; }
    const datasets::PanelState& state() const { return state_; }
    // The file area: the file list, its buttons and the viewer area (where dropped files land).
    QWidget* fileArea() const { return fileArea_; }
    FileSelectionWidget* fileList() const { return fileList_; }
    QToolButton* hiddenFilesButton() const { return hiddenButton_; }
    QToolButton* galleryButton() const { return galleryButton_; }
    QWidget* header() const { return header_; }
    // The view of the selected version, or null.
    QWidget* fileView() const;
    int fileViewCount() const { return int(fileViews_.size()); }
    QString noFileMessage() const;
    datasets::DatasetRefresher& refresher() { return *refresher_; }

    bool isDatasetViewed() const;
    void setFileToPlot(datasets::FileDBPtr file);
    void selectNextFile();
    void selectPreviousFile();
    // With more than one image version: the gallery of the newest version of each image file, or back to
    // the file shown before it.
    void switchToGalleryView();
    void toggleHiddenFiles();
    QCoro::Task<> refreshDatasetLocal();
    QCoro::Task<> refreshDatasetRemote();

    bool handleIntent(HomeIntent intent) override;

    Hdf5SidePanel* sidePanel() const { return sidePanel_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The file list with its buttons over the stack of file views.
    void buildFileArea();
    void addDropTarget();
    // Keeps the dataset fresh while it is viewed and online.
    void startRefresher();
    // A change of the selection (not the choice made at start): show it, record it.
    void select(datasets::FileDBPtr file);
    void chooseFirstFile();
    void onDatasetChanged();
    void onListChanged();
    void rebuildHeader();
    void refreshButtons();
    void saveState();

    browser::DatasetDBPtr dataset_;
    bool isLive_;
    datasets::FocusNode focusNode_;
    datasets::OpenedDatasetsNotifier& opened_;
    QPointer<browser::DsListNotifier> list_;
    datasets::PanelState state_;
    SaveState saveState_;
    PanelOptions options_;
    std::optional<core::GlobPattern> firstFileGlob_;
    datasets::FileDBPtr selected_;
    std::map<QString, QPointer<QWidget>> fileViews_;
    datasets::DatasetRefresher* refresher_;
    QVBoxLayout* column_;
    QPointer<QWidget> header_;
    QWidget* fileArea_;
    FileSelectionWidget* fileList_;
    QToolButton* hiddenButton_;
    QToolButton* galleryButton_;
    Hdf5SidePanel* sidePanel_;
    QStackedWidget* viewers_;
    QLabel* noFile_;
};

}  // namespace sondrix::ui::opened
