/*
 * Parses version texts and puts the results in order. One anchored expression splits the text; its
 * numeric groups become 64-bit integers, while the pre-release and build groups are cut at their
 * dots into identifiers that hold a number or a text. The comparison goes through the numbers,
 * then the pre-release part, then the build part, and stops at the first difference. A text that
 * does not fit is reported as SemanticVersionFormatError with the whole input in its message.
 */
#include "core/semantic_version.h"

#include <tuple>

#include <QRegularExpression>

namespace sondrix::core {

namespace {

// Compiled once, on the first call. parse() depends on the group numbers: 1 to 3 are the numbers,
// 5 and 8 the two optional parts without their leading '-' or '+', so a group added in front would
// shift them.
const QRegularExpression& pattern()
{
    // \\z, not $: the whole text, without a line break at its end.
    static const QRegularExpression re(
        QStringLiteral("\\A(\\d+)\\.(\\d+)\\.(\\d+)(-([0-9A-Za-z-]+(\\.[0-9A-Za-z-]+)*))?(\\+([0-9A-Za-z-]+(\\.[0-9A-"
                       "Za-z-]+)*))?\\z"));
    return re;
}

qulonglong number(const QString& digits, const QString& whole)
{
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok) {
        throw SemanticVersionFormatError(whole);  // more digits than 64 bits hold
    }
    return value;
}

// "beta.10" gives the text "beta" and the number 10. An absent part arrives as an empty string and
// gives an empty list, which the comparison takes as "no such part".
std::vector<SemanticVersion::Identifier> identifiers(const QString& part)
{
    std::vector<SemanticVersion::Identifier> out;
    if (part.isEmpty()) {
        return out;
    }
    for (const QString& id : part.split(QLatin1Char('.'))) {
        bool ok = false;
        const qulonglong value = id.toULongLong(&ok);
        bool digitsOnly = !id.isEmpty();
        for (const QChar c : id) {
            digitsOnly = digitsOnly && c.isDigit() && c.unicode() < 128;
        }
        // A run of digits too long for 64 bits stays a text here, whereas number() throws for one.
        if (ok && digitsOnly) {
            out.emplace_back(value);
        } else {
            out.emplace_back(id);
        }
    }
    return out;
}

std::strong_ordering compareIdentifiers(const std::vector<SemanticVersion::Identifier>& a,
                                        const std::vector<SemanticVersion::Identifier>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const auto* na = std::get_if<qulonglong>(&a[i]);
        const auto* nb = std::get_if<qulonglong>(&b[i]);
        if (na && nb) {
            if (*na != *nb) {
                return *na <=> *nb;
            }
        } else if (na) {
            return std::strong_ordering::less;  // a number ranks below a text
        } else if (nb) {
            return std::strong_ordering::greater;
        } else {
            const int c = QString::compare(std::get<QString>(a[i]), std::get<QString>(b[i]), Qt::CaseSensitive);
            if (c != 0) {
                return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
            }
        }
    }
    // Reached when all shared positions are equal, so length decides: "beta" (1) is below "beta.2"
    // (2).
    return a.size() <=> b.size();
}

}  // namespace

SemanticVersionFormatError::SemanticVersionFormatError(const QString& text)
    : std::runtime_error((QStringLiteral("Not a semantic version: ") + text).toStdString())
{
}

SemanticVersion SemanticVersion::parse(const QString& text)
{
    const QRegularExpressionMatch m = pattern().match(text);
    if (!m.hasMatch()) {
        throw SemanticVersionFormatError(text);
    }
    SemanticVersion v;
    v.major = number(m.captured(1), text);
    v.minor = number(m.captured(2), text);
    v.patch = number(m.captured(3), text);
    v.preRelease = identifiers(m.captured(5));
    v.build = identifiers(m.captured(8));
    return v;
}

// Compares case-sensitively and with text identifiers only: "3" is not found in 2.0.0-beta.3,
// where it is held as a number.
bool SemanticVersion::hasPreReleaseWord(const QString& word) const
{
    for (const Identifier& id : preRelease) {
        if (const auto* t = std::get_if<QString>(&id); t && *t == word) {
            return true;
        }
    }
    return false;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const
{
    // Numeric, so 1.10.0 is above 1.9.0.
    if (const auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0) {
        return c;
    }
    if (preRelease.empty() != other.preRelease.empty()) {
        // The release ranks above its pre-releases.
        return preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (const auto c = compareIdentifiers(preRelease, other.preRelease); c != 0) {
        return c;
    }
    if (build.empty() != other.build.empty()) {
        // Unlike the pre-release part, a version without build part ranks below one with it.
        return build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Build parts count for equality too, because operator== uses this result: 1.0.0+a and 1.0.0+b
    // differ.
    return compareIdentifiers(build, other.build);
}

}  // namespace sondrix::core
