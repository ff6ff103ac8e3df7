#pragma once
// The area of a dataset panel that shows one file version: it fetches the local copy (downloading it when
// needed, with a progress display from 500 ms on), offers a retry after a failure and hands the file to the
// viewer its type and extension choose.
// THREADING: main thread only. The fetch is not cancelled when the view goes: its result is dropped.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/file_db.h"
#include "plotlib/data_explorer/data_explorer.h"
#include "ui/viewers/file_type_utils.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

namespace sondrix::ui::viewers {

using ViewerFactory = std::function<QWidget*(const QString& localPath, std::shared_ptr<browser::FileDB>,
                                             browser::DatasetDBPtr, QWidget* parent)>;

// The viewers built outside this folder. Unset members show a centred label naming the viewer.
struct ViewerFactories {
    ViewerFactory image;
    ViewerFactory notebook;
    ViewerFactory html;
    ViewerFactory pdf;
};

// The viewers of the process: the image viewer and notebook placeholder of this folder, and what the
// application installed for the rest (the web view and PDF viewer live in a library above this one).
void installOutsideViewers(ViewerFactories viewers);
ViewerFactories standardViewers();

using FileFetcher = std::function<QCoro::Task<std::optional<QString>>(browser::ReceiveProgressCallback)>;

// What the visualiser reaches of the rest of the system; tests replace it.
struct VisualizerServices {
    // Unset: the version's own getFileFromDisk.
    std::function<FileFetcher(std::shared_ptr<browser::FileDB>)> fetcher;
    plotlib::PlotBackendFactory plotBackend = plotlib::enginePlotBackend();
    plotlib::PlotViewFactory plotViews = plotlib::defaultPlotViewFactory();
};

// The dataset's caption: a link to its page on the web front end, name, uuid and description. Name and
// description are HTML-escaped before their line breaks become <br/>.
QString datasetHtmlTitle(const browser::DatasetDB& dataset);

plotlib::DataExplorer* buildDataExplorerWidget(const browser::DatasetDB& dataset, const browser::FileDB& fileDB,
                                               const QString& localPath, const VisualizerServices& services,
                                               QWidget* parent);

// True when the engine recommends at least one plot; false when it recommends none or fails.
QCoro::Task<bool> isHDF5plottable(QString fileKey, QString localPath, plotlib::PlotBackendFactory backend);

// The plot grid once the engine has said it can plot the file.
class PlotIfCompatibleView : public QWidget {
    Q_OBJECT
public:
    PlotIfCompatibleView(browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> fileDB, QString localPath,
                         VisualizerServices services, QWidget* parent = nullptr);
    // The text shown now (checking, cannot be plotted, error); empty once the grid shows.
    QString message() const;
    plotlib::DataExplorer* explorer() const { return explorer_; }

signals:
    void checked();

private:
    QCoro::Task<> check();
    browser::DatasetDBPtr dataset_;
    std::shared_ptr<browser::FileDB> fileDB_;
    QString localPath_;
    VisualizerServices services_;
    QLabel* label_;
    plotlib::DataExplorer* explorer_ = nullptr;
};

// A JSON file read, prepared, decoded and turned into tree nodes on a pool thread.
class JsonFileView : public QWidget {
    Q_OBJECT
public:
    explicit JsonFileView(QString localPath, QWidget* parent = nullptr);
    bool isLoaded() const { return loaded_; }
    // The explorer, once the file decoded; null before and on failure.
    QWidget* explorer() const { return explorer_; }
    QLabel* errorLabel() const { return errorLabel_; }

signals:
    void loaded();

private:
    bool loaded_ = false;
    QWidget* explorer_ = nullptr;
    QLabel* errorLabel_ = nullptr;
};

class FileVisualizer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kProgressDelayMs = 500;
    static constexpr int kFetchDelayMs = 100;

    FileVisualizer(std::shared_ptr<browser::FileDB> fileDB, browser::DatasetDBPtr dataset, QWidget* parent = nullptr,
                   ViewerFactories viewers = {}, VisualizerServices services = {});

    const std::shared_ptr<browser::FileDB>& fileDB() const { return fileDB_; }
    bool isFetching() const { return running_; }
    bool isFinished() const { return finished_; }
    bool isProgressShown() const { return progressEnabled_; }
    qint64 receivedBytes() const { return received_; }
    qint64 totalBytes() const { return total_; }
    ViewerKind viewerKind() const { return kind_; }
    // The message after a failed fetch (empty otherwise), its retry button and the viewer.
    QString message() const;
    QPushButton* retryButton() const { return retryButton_; }
    QWidget* viewer() const { return viewer_; }
    QWidget* currentPage() const;
    QLabel* progressText() const { return progressText_; }

    // Starts a fetch unless one is running.
    void fetch();

signals:
    void fetchFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> runFetch();
    void onProgress(qint64 received, qint64 total);
    void refreshProgress();
    void showMessage(const QString& text);
    void showFile(const QString& localPath);
    QWidget* fileVisualizationWidget(const QString& localPath);

    std::shared_ptr<browser::FileDB> fileDB_;
    browser::DatasetDBPtr dataset_;
    ViewerFactories viewers_;
    VisualizerServices services_;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
    bool progressEnabled_ = false;
    qint64 received_ = 0;
    qint64 total_ = 1;
    ViewerKind kind_ = ViewerKind::NotPreviewable;
    QStackedLayout* pages_;
    QWidget* blankPage_;
    QWidget* progressPage_;
    QProgressBar* progressBar_;
    QLabel* progressText_;
    QWidget* messagePage_;
    QLabel* messageLabel_;
    QPushButton* retryButton_;
    QWidget* viewer_ = nullptr;
};

// The shape the dataset panel makes its visualisers through.
using FileVisualizerFactory =
    std::function<QWidget*(std::shared_ptr<browser::FileDB>, browser::DatasetDBPtr, QWidget* parent)>;
FileVisualizerFactory fileVisualizerFactory(ViewerFactories viewers = {}, VisualizerServices services = {});

}  // namespace sondrix::ui::viewers
