/*
 * Builds message labels, judges a widget's theme brightness, and reads a UTF-8 file whole, turning
 * both I/O and decoding failures into exceptions.
 */
#include "ui/viewers/viewer_support.h"

#include <stdexcept>

#include <QFile>
#include <QStringDecoder>

namespace sondrix::ui::viewers {

QLabel* centredLabel(const QString& text, QWidget* parent, int pixelSize, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // With neither a size nor bold asked for, the label keeps its inherited font untouched.
    if (pixelSize > 0 || bold) {
        QFont font = label->font();
        if (pixelSize > 0) {
            font.setPixelSize(pixelSize);
        }
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

bool isDarkTheme(const QWidget* widget)
{
    // Lightness runs from 0 to 255, so a window grey of 32 is dark and white is not.
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

QString readUtf8File(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("FileSystemException: Cannot open file, path = '" + path.toStdString() + "' (" +
                                 file.errorString().toStdString() + ")");
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got, so a failure midway shows only in error().
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error("FileSystemException: " + file.errorString().toStdString());
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString runs the decoder, so hasError() must come after it.
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw std::runtime_error("FormatException: Invalid UTF-8 byte in " + path.toStdString());
    }
    return text;
}

}  // namespace sondrix::ui::viewers
