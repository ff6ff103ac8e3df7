#pragma once
// PNG files decoded row by row into a smaller image: a part of the image (or all of it) is averaged down to a
// target size without the full image ever being in memory, so images far above the decoder's allocation
// limit open scaled.
// THREADING: any thread; each call owns its file and buffers.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace sondrix::ui::viewers {

// True for a non-interlaced PNG file (the kind that can be read row by row).
bool isStreamablePng(const QString& path);
// `region` (in the file's pixels) averaged down to `target` (at most the region's size); a null image and
// `error` set when the file cannot be read.
QImage decodePngRegion(const QString& path, const QRect& region, QSize target, QString* error);

}  // namespace sondrix::ui::viewers
