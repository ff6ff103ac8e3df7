/*
 * Prepares what a plot copy needs besides the picture itself: a display size, an HTML page and a
 * file path. The size function's result is meant for the HTML function, which writes it as the img
 * tag's width and height. Only the path function keeps state between calls, a folder held in a
 * function-local static.
 */
#include "plotlib/plot_environment/clipboard_export.h"

#include <cmath>
#include <memory>

#include <QDir>
#include <QTemporaryDir>

namespace sondrix::plotlib {

namespace {

QString integerText(double v)
{
    // The cast needs a finite value, since converting NaN or infinity to an integer is undefined.
    // The fraction is dropped, not rounded: 433.9 becomes 433.
    return std::isfinite(v) ? QString::number(static_cast<long long>(std::trunc(v))) : QStringLiteral("0");
}

}  // namespace

QSizeF convertToSuitableSize(QSizeF pixelSize)
{
    const double w = pixelSize.width();
    const double h = pixelSize.height();
    // Written as !(w > 0) so that NaN is rejected along with zero and negative sizes; this also
    // keeps the division below from dividing by zero.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
        return {};
    }
    double height = h * 650.0 / w;
    double width = 650.0;
    // For 1800 x 1200 the height at width 650 is 433.3, above the limit, so the width becomes 650
    // * 360 / 433.3 = 540 and the result is 540 x 360.
    if (height > 360.0) {
        width = 650.0 * 360.0 / height;
        height = 360.0;
    }
    return {width, height};
}

QString clipboardHtml(const QString& title, const QString& datasetLink, const QString& base64Png, QSizeF displaySize)
{
    QString html;
    const auto line = [&html](int spaces, const QString& text) {
        html += QString(spaces, QLatin1Char(' ')) + text + QLatin1Char('\n');
    };
    line(0, QStringLiteral("<html>"));
    line(2, QStringLiteral("<head>"));
    line(4, QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"));
    line(2, QStringLiteral("</head>"));
    line(0, QString());
    line(2, QStringLiteral("<body style='font-family:Calibri;font-size:14.0pt'>"));
    line(2, QStringLiteral("<p style='margin-top:0in;font-family:Calibri;font-size:11.0pt'>") + title +
                QStringLiteral("<br/></p>"));
    line(2, QStringLiteral("<p style='margin-top:2in'>"));
    line(2, QStringLiteral("<a href=\"") + datasetLink + QStringLiteral("\">"));
    line(2, QStringLiteral("<img src=\"data:image/png;base64,") + base64Png + QStringLiteral("\" width=\"") +
                integerText(displaySize.width()) + QStringLiteral("\" height=\"") + integerText(displaySize.height()) +
                QStringLiteral("\" style=\"max-width:100%;height:auto;\"></a></p>"));
    line(0, QString());
    line(2, QStringLiteral("</body>"));
    line(0, QStringLiteral("</html>"));
    return html;
}

QString clipboardImagePath()
{
    // Never a fixed name in the shared temporary folder: another user could plant a link there.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder) {
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sondrix-clipboard-XXXXXX"));
        // The folder is stored only once it is known to be valid, so after a failure the next call
        // tries again.
        if (!made->isValid()) {
            return {};
        }
        folder = std::move(made);
    }
    return folder->filePath(QStringLiteral("image.png"));
}

}  // namespace sondrix::plotlib
