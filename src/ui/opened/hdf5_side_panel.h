#pragma once
// The sliding side panel of a dataset panel with the HDF5 metadata of the selected data file: a 35 px strip
// with its toggle stays at the right edge; opened, the metadata area of the stored width slides in beside it
// over the full height. The metadata viewer is made anew for each file version, once its local copy is had.
// THREADING: main thread only (widgets).
#include <memory>

#include <QPointer>
#include <QWidget>

#include "browser/file_db.h"

class QPropertyAnimation;
class QToolButton;

namespace sondrix::ui::opened {

class Hdf5SidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripWidth = 35;
    static constexpr double kMinWidth = 220;
    static constexpr double kMaxWidth = 1000;
    static constexpr int kSlideMs = 250;

    // Starts closed, at the stored width (500 when none is stored).
    explicit Hdf5SidePanel(QWidget* parent);

    // Only data files (HDF5, NetCDF4, cache) have a side panel: for any other file, or none, it hides.
    void setFile(std::shared_ptr<browser::FileDB> file);
    static bool hasSidePanel(const browser::FileDB* file);

    bool isOpen() const { return open_; }
    void setOpen(bool open);
    double metadataWidth() const { return width_; }
    // The width after dragging the handle by dx (to the left widens), clamped and stored.
    void dragHandle(double dx);
    QToolButton* toggle() const { return toggle_; }
    QWidget* metadataView() const { return viewer_; }

    // Places the panel at the right edge of its parent: the strip only when closed.
    void place(bool animate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshToggle();
    void showViewer();
    void updateMask(bool withArea);

    std::shared_ptr<browser::FileDB> file_;
    bool open_ = false;
    double width_;
    QToolButton* toggle_;
    QWidget* area_;
    QWidget* handle_;
    QPointer<QWidget> viewer_;
    QString viewerKey_;
    QPropertyAnimation* slide_;
    double dragStartX_ = 0;
};

}  // namespace sondrix::ui::opened
