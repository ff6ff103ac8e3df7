/*
 * Reads a link's path, takes the second segment after "dataset" and reduces it to a canonical
 * uuid. The result starts as NotInterpretable, so each early return reports that; once the path
 * has the right form, the uuid check decides between Dataset and NotAUuid.
 */
#include "core/deep_link.h"

#include <QStringList>
#include <QUrl>

namespace sondrix::core {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

}  // namespace

// Collects the 32 hex digits from either spelling, checks them and then puts the dashes back. For
// example, "550E8400E29B41D4A716446655440000" becomes "550e8400-e29b-41d4-a716-446655440000".
QString checkedUuid(const QString& text)
{
    const QString lower = text.toLower();
    QString digits;
    if (lower.size() == 36) {
        for (qsizetype i = 0; i < lower.size(); ++i) {
            const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
            // Refuses both a missing dash and one in a wrong place.
            if (dashPlace != (lower[i] == QLatin1Char('-'))) {
                return {};
            }
            if (!dashPlace) {
                digits.append(lower[i]);
            }
        }
    } else if (lower.size() == 32) {
        digits = lower;
    } else {
        return {};
    }
    for (const QChar c : digits) {
        if (!isHexDigit(c)) {
            return {};
        }
    }
    const QString canonical = digits.left(8) + QLatin1Char('-') + digits.mid(8, 4) + QLatin1Char('-') +
                              digits.mid(12, 4) + QLatin1Char('-') + digits.mid(16, 4) + QLatin1Char('-') +
                              digits.mid(20);
    // All zeros and all "f" are accepted before the version and variant test, since "f" would fail
    // both parts of it.
    if (digits == QString(32, QLatin1Char('0')) || digits == QString(32, QLatin1Char('f'))) {
        return canonical;
    }
    // Digits 12 and 16 open the third and fourth groups: in 550e8400-e29b-41d4-a716-446655440000
    // they are "4" and "a", and both pass.
    const QChar version = digits[12];
    const QChar variant = digits[16];
    const bool versionOk = version >= QLatin1Char('0') && version <= QLatin1Char('8');
    const bool variantOk = variant == QLatin1Char('8') || variant == QLatin1Char('9') || variant == QLatin1Char('a') ||
                           variant == QLatin1Char('b');
    return versionOk && variantOk ? canonical : QString();
}

ParsedDeepLink parseDeepLink(const QString& link)
{
    ParsedDeepLink result;
    const QUrl url(link.trimmed(), QUrl::TolerantMode);
    if (!url.isValid()) {
        return result;
    }
    // Split the encoded path so that an encoded "/" inside a segment stays inside it.
    QString path = url.path(QUrl::FullyEncoded);
    // Takes off one slash, so "/dataset/x" and a path without a leading slash split alike.
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    if (path.isEmpty()) {
        return result;
    }
    const QStringList segments = path.split(QLatin1Char('/'));
    if (QUrl::fromPercentEncoding(segments[0].toUtf8()) != QLatin1String("dataset") || segments.size() < 2 ||
        segments[1].isEmpty()) {
        return result;
    }
    // Decoded only after the split: "a%2Fb" is one segment, "a/b", and ends as NotAUuid.
    result.segment = QUrl::fromPercentEncoding(segments[1].toUtf8());
    result.datasetUuid = checkedUuid(result.segment);
    result.kind = result.datasetUuid.isEmpty() ? DeepLinkKind::NotAUuid : DeepLinkKind::Dataset;
    return result;
}

}  // namespace sondrix::core
