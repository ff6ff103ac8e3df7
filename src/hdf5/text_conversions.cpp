#include "hdf5/text_conversions.h"

#include <cstring>

#include <QStringDecoder>

#include "hdf5/hdf5_errors.h"

namespace sondrix::hdf5 {

namespace {
qsizetype boundedLength(const char* buffer, long long maxLen)
{
    if (buffer == nullptr) {
        return 0;
    }
    if (maxLen < 0) {
        return static_cast<qsizetype>(std::strlen(buffer));
    }
    const void* zero = std::memchr(buffer, 0, static_cast<std::size_t>(maxLen));
    return zero ? static_cast<const char*>(zero) - buffer : static_cast<qsizetype>(maxLen);
}
}  // namespace

QByteArray strToChar(const QString& text)
{
    QByteArray out(text.size(), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        out[i] = static_cast<char>(text[i].unicode() & 0xFF);
    }
    return out;
}

QString charToString(const char* buffer, H5T_cset_t cset, long long maxLen)
{
    switch (cset) {
        case H5T_cset_t::ASCII:
            return charToStringASCII(buffer, maxLen);
        case H5T_cset_t::UTF8:
            return charToStringUTF8(buffer, maxLen);
        default:
            throw Hdf5Exception(QStringLiteral("Unsupported character set"));
    }
}

QString charToStringASCII(const char* buffer, long long maxLen)
{
    return QString::fromLatin1(buffer, boundedLength(buffer, maxLen));
}

QString charToStringUTF8(const char* buffer, long long maxLen)
{
    const qsizetype n = boundedLength(buffer, maxLen);
    // Stateless: a sequence cut off at the end is an error, not pending input; a BOM is kept as text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(buffer, n));
    if (decoder.hasError()) {
        throw Hdf5Exception(QStringLiteral("Malformed UTF-8 text"));
    }
    return text;
}

}  // namespace sondrix::hdf5
