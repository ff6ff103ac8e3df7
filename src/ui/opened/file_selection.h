#pragma once
// The file list of a dataset panel: one entry per file with a menu of its versions, marks for favourite and
// hidden files, a context menu (open externally, star, hide, save to Downloads). The panel holds the
// selection; the list shows it and asks for changes through `selectRequested`.
// THREADING: main thread only (widgets).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/clock.h"
#include "datasets/file_groups.h"

class QLabel;
class QMenu;
class QToolButton;

class QScrollArea;

namespace sondrix::ui::opened {

using datasets::FileDBPtr;

// What the entries do beyond selecting; empty members: the real actions.
struct FileActions {
    std::function<void(FileDBPtr, QWidget* anchor)> openExternally;
    std::function<void(FileDBPtr, QString datasetName, QString datasetUuid, QWidget* anchor)> saveToDownloads;
    std::function<void(FileDBPtr, qint64 ranking)> setRanking;
};
FileActions realFileActions();

class FileSelectionWidget;

class FileWithVersionsWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int doubleTapMs = 300;

    FileWithVersionsWidget(FileSelectionWidget& list, datasets::FileGroup group, QWidget* parent = nullptr);

    const QString& uuid() const { return group_.first; }
    const browser::FileList& versions() const { return group_.second; }
    // The version this entry shows and offers.
    FileDBPtr fileSelected() const { return fileSelected_; }
    bool isSelected() const { return selected_; }
    QString labelText() const;
    QToolButton* versionButton() const { return versionButton_; }
    // The context menu's entries as (value, text).
    std::vector<std::pair<QString, QString>> menuEntries() const;
    void runMenuAction(const QString& value);

    // New versions from the panel, and whether this file is the selected one.
    void setGroup(datasets::FileGroup group, const browser::FileDB* selected);
    void tap();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    void setRankingOf(const browser::FileList& versions, qint64 ranking);

    FileSelectionWidget& list_;
    datasets::FileGroup group_;
    FileDBPtr fileSelected_;
    bool selected_ = false;
    bool hovered_ = false;
    // When the last tap came, on the timer source's clock.
    std::optional<core::TimePoint> lastTap_;
    QLabel* star_;
    QLabel* eye_;
    QLabel* label_;
    QToolButton* versionButton_;
};

class FileSelectionWidget : public QWidget {
    Q_OBJECT
public:
    FileSelectionWidget(QString datasetName, QString datasetUuid, FileActions actions = {}, QWidget* parent = nullptr);

    // Regroups when the versions or the flag changed.
    void setFiles(const browser::FileList& files, bool showHidden);
    // The selection the panel holds.
    void setSelected(FileDBPtr file);
    FileDBPtr selected() const { return selected_; }
    bool showHidden() const { return showHidden_; }
    const datasets::FileGroups& groups() const { return groups_; }
    std::vector<FileWithVersionsWidget*> entries() const;
    // Selects a visible version of the nearest other file, looking forward first.
    void selectNextVisibleFile(const QString& uuid);

    const FileActions& actions() const { return actions_; }
    const QString& datasetName() const { return datasetName_; }
    const QString& datasetUuid() const { return datasetUuid_; }
    void requestSelect(FileDBPtr file) { emit selectRequested(std::move(file)); }

signals:
    void selectRequested(sondrix::datasets::FileDBPtr file);
    // A ranking change was started.
    void rankingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The list is as high as its rows, up to 150: a short list leaves no empty band above the viewer.
    void fitHeight();

    QString datasetName_;
    QString datasetUuid_;
    FileActions actions_;
    browser::FileList files_;
    bool showHidden_ = false;
    bool grouped_ = false;
    datasets::FileGroups groups_;
    FileDBPtr selected_;
    QScrollArea* scroll_;
    QWidget* flow_;
    std::vector<QPointer<FileWithVersionsWidget>> entries_;
};

}  // namespace sondrix::ui::opened
