#pragma once
// The image files of one dataset as a grid of square tiles. Only the rows in view have tiles; each tile
// fetches its own file and decodes it at the size it is shown, so a large gallery costs what the window
// shows, not what the dataset holds.
// THREADING: main thread only; tiles decode on the global thread pool.
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/file_db.h"

class QLabel;
class QSlider;

namespace sondrix::ui::viewers {

using GallerySelect = std::function<void(std::shared_ptr<browser::FileDB>)>;

enum class GalleryFit { contain, cover };

// How many square tiles of `tileWidth` fit across `width` (at least one), and the side of each when
// `spacing` lies between them.
int galleryColumns(int width, double tileWidth);
double galleryTileSide(int width, int columns, int spacing);

class ImageGalleryItem : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, failed, noFile, decoding, shown, undecodable };

    ImageGalleryItem(std::shared_ptr<browser::FileDB> file, GallerySelect onSelect, GalleryFit fit,
                     QWidget* parent = nullptr);

    State state() const { return state_; }
    const QImage& image() const { return image_; }
    bool isHovered() const { return hovered_; }
    // The text shown over the tile while the pointer is on it.
    QString hoverText() const;
    const std::shared_ptr<browser::FileDB>& file() const { return file_; }

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startFetch();
    void setState(State state);

    std::shared_ptr<browser::FileDB> file_;
    GallerySelect onSelect_;
    GalleryFit fit_;
    State state_ = State::loading;
    bool hovered_ = false;
    QImage image_;
    QString localPath_;
    QWidget* busy_;
    QWidget* renderingNotice_ = nullptr;
};

class ImageGallery : public QWidget {
    Q_OBJECT
public:
    ImageGallery(browser::FileList files, GallerySelect onSelect, QWidget* parent = nullptr);

    double tileWidth() const { return tileWidth_; }
    void setTileWidth(double width);
    int columns() const;
    // The tiles that exist now (those of the rows in view), in list order.
    QList<ImageGalleryItem*> tiles() const;
    QScrollArea* scrollArea() const { return area_; }
    QSlider* widthSlider() const { return slider_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void syncTiles();

    browser::FileList files_;
    GallerySelect onSelect_;
    double tileWidth_ = 400.0;
    QScrollArea* area_ = nullptr;
    QWidget* canvas_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* sliderLabel_ = nullptr;
    QWidget* control_ = nullptr;
    std::vector<QPointer<ImageGalleryItem>> tiles_;
};

}  // namespace sondrix::ui::viewers
