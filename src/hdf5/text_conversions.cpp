/*
 * Decodes zero-terminated or length-limited byte buffers into QString and encodes QString back
 * into bytes. The decoders first fix the byte count with boundedLength, so nothing past a zero
 * byte or the limit is decoded. nameToString and attributeText both walk the bytes with
 * utf8SequenceLength but part ways on a bad byte: the first escapes that byte alone, the second
 * falls back to Latin-1 for the whole text. strToChar undoes the escapes, so it and nameToString
 * must keep sharing kEscapeBase.
 */
#include "hdf5/text_conversions.h"

#include <cstring>

#include <QStringDecoder>

#include "hdf5/hdf5_errors.h"

namespace sondrix::hdf5 {

namespace {
// A null buffer counts as empty. A negative maxLen requires a terminating zero in the buffer;
// otherwise memchr looks at no more than maxLen bytes, and a field filled to the end without a
// zero yields maxLen.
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

// Length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), 0 when there is none.
int utf8SequenceLength(const unsigned char* p, qsizetype left)
{
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2. Limits
    // that depend on the lead apply to the second byte alone.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first: it keeps p[1] and the loop below inside the bytes left.
    if (left < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (int k = 2; k < length; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF) {
            return 0;
        }
    }
    return length;
}

constexpr char16_t kEscapeBase = 0xDC00;

}  // namespace

QByteArray strToChar(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart) {
            out.append(QStringView(text).mid(runStart, end - runStart).toUtf8());
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A low surrogate right after a high one is half of a real pair and stays in the run.
        // Standing alone, U+DCE9 becomes the byte E9.
        const bool escaped = unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF &&
                             (i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode()));
        if (escaped) {
            flushRun(i);
            out.append(static_cast<char>(unit - kEscapeBase));
            runStart = i + 1;
        }
    }
    flushRun(text.size());
    return out;
}

QString nameToString(const char* buffer)
{
    const qsizetype n = boundedLength(buffer, -1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    QString text;
    text.reserve(n);
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const int length = utf8SequenceLength(bytes + i, n - i);
        if (length > 0) {
            i += length;
            continue;
        }
        // For the bytes 48 F6 68 65, F6 starts no sequence: the run "H" is flushed, U+DCF6 is
        // appended, and the next run starts at "h".
        text.append(QString::fromUtf8(buffer + runStart, i - runStart));
        text.append(QChar(static_cast<char16_t>(kEscapeBase + bytes[i])));
        ++i;
        runStart = i;
    }
    text.append(QString::fromUtf8(buffer + runStart, n - runStart));
    return text;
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

QString attributeText(const char* buffer, H5T_cset_t cset, long long maxLen)
{
    if (cset != H5T_cset_t::ASCII) {
        return charToString(buffer, cset, maxLen);
    }
    const qsizetype n = boundedLength(buffer, maxLen);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    // The whole text is checked before any decoding, so one bad byte turns all of it into Latin-1.
    // C2 B5 6D passes and gives "µm"; B5 6D fails at once and gives "µm" through the fallback.
    for (qsizetype i = 0; i < n;) {
        const int length = utf8SequenceLength(bytes + i, n - i);
        if (length == 0) {
            return QString::fromLatin1(buffer, n);
        }
        i += length;
    }
    return QString::fromUtf8(buffer, n);
}

}  // namespace sondrix::hdf5
