#pragma once
// One image file of a dataset, decoded off the main thread and shown scaled down to fit (never up), with
// zoom (wheel) and pan (drag). At most about four screens' worth of pixels is decoded at once: a larger
// image is decoded scaled, and the part in sight is decoded again more sharply when the user zooms in; a right click
// copies it to the clipboard, alone or with a caption linking to the dataset's page on the web front end. THREADING:
// main thread only; the decoding runs on the global thread pool and hands back a QImage.
#include <memory>

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/file_db.h"
#include "core/delay_timer.h"

class QLabel;

namespace sondrix::ui::viewers {

// "512 B", "1.00 KB", "1024.00 KB", "1.00 MB", "1.00 GB" (steps of 1024).
QString formatBytes(qint64 bytes);

// The outcome of decoding an image file: the image (perhaps scaled) and the file's own size, or why there
// is none.
struct DecodedImage {
    QImage image;
    QString error;
    QSize fullSize;
};
// The most pixels decoded at once: four times the primary screen's pixel count. Main thread only.
qint64 imageDecodeBudget();
// Decodes `path`; with a valid `boxSize`, scaled while decoding to fit inside it (`cover` false) or to fill
// it (`cover` true), never above the image's own size; with `maxPixels`, scaled further to at most that many
// pixels. Safe to call on any thread.
DecodedImage decodeImageFile(const QString& path, QSize boxSize = {}, bool cover = false, qint64 maxPixels = 0);
// `region` of the file (in its own pixels) decoded at `target` size.
DecodedImage decodeImageRegion(const QString& path, const QRect& region, QSize target);

// The caption of a copied image: the dataset link (uuid without dashes), the file name, the description
// and the attributes, every text taken from the dataset escaped as plain text.
QString clipboardCaption(const browser::DatasetDB& dataset, const browser::FileDB& file);
// The HTML put on the clipboard; `caption` empty for the image alone.
QString clipboardHtml(const QString& link, const QString& caption, const QByteArray& pngBase64, bool onlyImage);

// Shows one decoded image and copies it on a right click.
class ClipboardImageWidget : public QWidget {
    Q_OBJECT
public:
    ClipboardImageWidget(browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> file, QString localPath,
                         QWidget* parent = nullptr);

    // `fullSize` is the file's own size, which `image` may show scaled down.
    void setImage(const QImage& image, QSize fullSize = {});
    const QImage& image() const { return image_; }
    QSize fullSize() const { return fullSize_; }
    // A sharper decode of `region` (in the file's pixels), painted over the scaled image; null clears it.
    void setDetail(const QImage& detail, const QRect& region);
    const QImage& detail() const { return detail_; }
    // Renders the widget as laid out at a pixel ratio of 2 and writes HTML, PNG and the file's path as one
    // clipboard item. False (with a notice) when nothing could be rendered.
    bool copyToClipboard(bool onlyImage = false);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    browser::DatasetDBPtr dataset_;
    std::shared_ptr<browser::FileDB> file_;
    QString localPath_;
    QImage image_;
    QSize fullSize_;
    QImage detail_;
    QRect detailRegion_;
};

class ImageViewer : public QWidget {
    Q_OBJECT
public:
    ImageViewer(QString localPath, browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> file,
                QWidget* parent = nullptr);

    bool isDecoded() const { return decoded_; }
    // The decoding failure shown in place of the image; empty while decoding or after success.
    QString errorText() const;
    ClipboardImageWidget* imageWidget() const { return image_; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

signals:
    void decodingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildImageArea(browser::DatasetDBPtr dataset, std::shared_ptr<browser::FileDB> file);
    // The delayed "rendering" notice and the decoding error, stacked over the image.
    void buildNotices();
    // Decodes the file off the main thread, then shows the image or the error.
    void startDecoding();
    void onImageLoaded(const QImage& image);
    // Contain: the image's own size, scaled down to fit the viewport when it is larger.
    void fitToViewport();
    void onImageError(const QString& error);
    void layoutImage();
    // Decodes the part in sight again when the view shows it larger than the scaled decode holds it.
    void scheduleDetail();
    void decodeDetail();

    QString localPath_;
    qint64 budget_;
    QSize fullSize_;
    quint64 detailGeneration_ = 0;
    core::DelayTimer* detailTimer_;
    bool decoded_ = false;
    double zoom_ = 1.0;
    double minZoom_ = 0.05;
    bool zoomedByUser_ = false;
    QPoint dragFrom_;
    QScrollArea* area_;
    ClipboardImageWidget* image_;
    QLabel* notice_;
    QWidget* delayedNotice_;
    QLabel* error_;
};

// The image viewer of the viewer dispatch.
QWidget* makeImageViewer(const QString& localPath, std::shared_ptr<browser::FileDB> file, browser::DatasetDBPtr dataset,
                         QWidget* parent);

}  // namespace sondrix::ui::viewers
