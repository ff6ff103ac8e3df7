#pragma once
// Files dragged from the desktop onto a dataset panel's file area join its dataset: each becomes a new file
// with one version, uploaded to the server, or kept in the local database as not yet synchronised when the
// upload fails. Uploads of one drop start 250 ms apart and run side by side; when all have ended the dataset
// is refreshed and the last file dropped is offered for showing. While a drag is over the area, a blurred,
// washed cover with "Drop files here to add them to this dataset (<name>)" lies on it. Only a panel on
// screen takes part in a drag.
// THREADING: main thread only (an event filter; the uploads are coroutines on the main thread).
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "browser/dataset_db.h"
#include "ui/widgets/app_services.h"

namespace sondrix::ui::opened {

// The cover over the area while files are dragged over it.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    DropOverlay(QString text, QWidget* area);
    const QString& text() const { return text_; }
    // Takes a blurred picture of the area under it, then shows itself over all of it.
    void cover();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QImage blurred_;
};

class DatasetDropTarget : public QObject {
    Q_OBJECT
public:
    static constexpr int uploadSpacingMs = 250;

    using OnScreen = std::function<bool()>;
    using Refresh = std::function<QCoro::Task<>()>;
    using SingleUpload = std::function<QCoro::Task<QString>(std::shared_ptr<browser::FileDB>, QString)>;

    // Watches `target` (and lives as long as it does); the drop area is the whole of it.
    // A file the server did not take is kept in the local mirror of `services`.
    DatasetDropTarget(const AppServices& services, browser::DatasetDBPtr dataset, QWidget* target);

    // Whether the panel is on screen now; by default, whether the target is visible.
    void setOnScreen(OnScreen onScreen);
    // The panel's refreshes; by default the dataset view re-reads both sides while connected.
    void setRefreshers(Refresh local, Refresh remote);
    // The upload of one file; by default uploadSingleFile.
    void setUploader(SingleUpload upload);

    bool isDragging() const { return dragging_; }
    DropOverlay* overlay() const { return overlay_; }

    // Completes when every file is handled, the dataset refreshed and fileToPlot emitted (when the last file
    // dropped is in the dataset then).
    QCoro::Task<> uploadFilesToDataset(QStringList paths);
    // Uploads one file or keeps it locally; the file uuid, never an error.
    static QCoro::Task<QString> uploadSingleFile(AppServices services, std::shared_ptr<browser::FileDB> file,
                                                 QString path);

signals:
    void draggingChanged(bool dragging);
    // The panel shows this version (the first of the last file dropped).
    void fileToPlot(std::shared_ptr<browser::FileDB> file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDragging(bool dragging);

    AppServices services_;
    browser::DatasetDBPtr dataset_;
    QPointer<QWidget> target_;
    OnScreen onScreen_;
    Refresh refreshLocal_;
    Refresh refreshRemote_;
    SingleUpload upload_;
    bool dragging_ = false;
    QPointer<DropOverlay> overlay_;
};

}  // namespace sondrix::ui::opened
