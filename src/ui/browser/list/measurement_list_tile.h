#pragma once
// One row of the dataset list: a card of the shared tile height with the like button, the name, collection
// time, attribute values and description (one line each, faded where they overflow), the sync-status icon
// and the schema warning. A tap opens the dataset in a tab (or, with Control/Command or Shift, changes the
// list's selection); a secondary click opens the dataset's context menu at the pointer.
// THREADING: main thread only (widgets; the opens and re-reads are coroutines on the main thread).
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/ds_list_notifier.h"
#include "core/delay_timer.h"
#include "datasets/opened_datasets_notifier.h"
#include "rest/model/all_models.h"
#include "ui/dataset_actions/warning_icon.h"
#include "ui/widgets/app_services.h"
#include "ui/widgets/floating_panel.h"

class QHBoxLayout;
class QLabel;
class QMenu;

namespace sondrix::ui::browserlist {

using DatasetPicked = std::function<void(browser::DatasetDBPtr)>;

// One line of text, never wrapped: cut at its first line break and faded out at the right where it overflows.
class OneLineText : public QWidget {
    Q_OBJECT
public:
    OneLineText(const QString& text, int pointSize, QWidget* parent = nullptr);
    // The shown text: up to the first line break.
    const QString& text() const { return text_; }
    static QString firstLine(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// An outlined cloud that shows a downward arrow while the pointer is over it.
class CloudDownloadIcon : public QToolButton {
    Q_OBJECT
public:
    explicit CloudDownloadIcon(std::function<void()> onPressed, QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateIcon();
    bool hovered_ = false;
};

class MeasurementListTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 2000;
    static constexpr int refreshedUnsyncedCount = 5;

    // `opened` may be null (and is ignored in pickMode).
    // A click opens the dataset in the open tabs of `services` (none: nowhere).
    MeasurementListTile(const AppServices& services, browser::DatasetDBPtr dataset, browser::DsListNotifier* list,
                        bool pickMode, DatasetPicked onDatasetPicked, QWidget* parent = nullptr);

    const browser::DatasetDBPtr& dataset() const { return dataset_; }
    QToolButton* likeButton() const { return likeButton_; }
    QWidget* syncStatusWidget() const { return syncStatus_; }
    WarningIconWithOverlay* warningIcon() const { return warning_; }
    // The left stripe's colour (transparent when none) and whether the selection layer shows.
    QColor stripeColor() const;
    // The card: the theme's on-inverse-surface while the dataset is open in a tab, else its surface-container.
    QColor cardColor() const;
    // The selection layer: the theme's primary-container at alpha 90.
    QColor selectionColor() const;
    bool isSelectedInList() const;
    bool isInOpenTabs() const;
    // The texts shown, top to bottom.
    QStringList shownTexts() const;
    bool isOpening() const { return openInFlight_; }

    // A primary tap with these modifiers.
    void tap(Qt::KeyboardModifiers modifiers);
    QCoro::Task<> onLikeClicked();
    QCoro::Task<> onClick();
    // The dataset's context menu at `globalPos`; the choice runs when the tile is still there.
    QMenu* onRightClick(QPoint globalPos);
    // One tick of the refresh of upload-pending datasets.
    QCoro::Task<> updateTile();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // The pieces of a build, in the order they are made: the old contents go first.
    void clearContents();
    void addLikeButton(QHBoxLayout* row);
    QWidget* buildTexts();
    void buildSelectionLayer();
    void applyHeight();
    QCoro::Task<> openNewDataset(bool openPlotPanel);
    QWidget* fileSyncStatusWidget();
    // What the tile shows of its dataset: a change rebuilds it (the list keeps a tile for as long as the
    // dataset keeps its object, while the object may change in place).
    QString contentKey() const;

    browser::DatasetDBPtr dataset_;
    QPointer<browser::DsListNotifier> list_;
    AppServices services_;
    QPointer<datasets::OpenedDatasetsNotifier> opened_;
    bool pickMode_;
    DatasetPicked onDatasetPicked_;
    bool openInFlight_ = false;
    bool pressed_ = false;
    QString shownKey_;
    core::DelayTimer refreshTimer_;
    QToolButton* likeButton_ = nullptr;
    QWidget* texts_ = nullptr;
    QWidget* syncStatus_ = nullptr;
    WarningIconWithOverlay* warning_ = nullptr;
    QWidget* selectionLayer_ = nullptr;
};

}  // namespace sondrix::ui::browserlist
