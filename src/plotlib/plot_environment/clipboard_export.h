#pragma once
// The plot as it goes to the clipboard: the display size of the image, the HTML text around it, and the
// private folder the image file is written to.
// THREADING: main thread only (the folder is created on first use).
#include <QByteArray>
#include <QSizeF>
#include <QString>

namespace sondrix::plotlib {

// 650 wide at the image's aspect ratio; when that is higher than 360, 360 high instead. Empty for an image
// without pixels.
QSizeF convertToSuitableSize(QSizeF pixelSize);

// The HTML item: the caption as given (built and escaped by whoever made it), then the image linked to the
// dataset page. Width and height are written cut to integers.
QString clipboardHtml(const QString& title, const QString& datasetLink, const QString& base64Png, QSizeF displaySize);

// The path of the image file inside the application's private temporary folder (created on first use, removed
// when the process ends); empty when that folder cannot be made.
QString clipboardImagePath();

}  // namespace sondrix::plotlib
