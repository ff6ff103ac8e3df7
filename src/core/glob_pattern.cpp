/*
 * Translates a file name pattern into a regular expression and matches whole names against it. The
 * converter reads the pattern once from left to right; its functions share the read position, the
 * output and the first error. `sequence` handles plain text and wildcards and hands "[" to
 * charClass and "{" to alternatives, which calls `sequence` again for each branch, so braces may
 * nest. For example, "*.{h,cpp}" becomes ".*\.(?:h|cpp)". Once a function returns false, its
 * callers stop too.
 */
#include "core/glob_pattern.h"

#include <utility>

namespace sondrix::core {

namespace {

struct Converter {
    // A reference, so the pattern text must outlive the converter.
    const QString& in;
    qsizetype pos = 0;
    QString out;
    QString error;

    // Keeps the first reason and returns false, so that callers can report and leave in one
    // statement.
    bool fail(const QString& why)
    {
        if (error.isEmpty()) {
            error = why;
        }
        return false;
    }

    // One bracket expression; `pos` is just past the "[".
    bool charClass()
    {
        QString set;
        bool negate = false;
        if (pos < in.size() && (in[pos] == u'!' || in[pos] == u'^')) {
            negate = true;
            ++pos;
        }
        bool first = true;
        bool any = false;
        while (pos < in.size()) {
            QChar c = in[pos];
            // A "]" in first place, also after "!" or "^", is an ordinary member: "[]a]" matches
            // "]" or "a".
            if (c == u']' && !first) {
                ++pos;
                if (!any) {
                    return fail(QStringLiteral("empty character set"));
                }
                out += u'[';
                if (negate) {
                    out += u'^';
                }
                out += set;
                out += u']';
                return true;
            }
            first = false;
            if (c == u'\\') {
                if (pos + 1 >= in.size()) {
                    return fail(QStringLiteral("\"\\\" at the end"));
                }
                // The escaped character is taken literally, so "\]" does not close the set.
                c = in[++pos];
            }
            ++pos;
            // A range "a-z": the "-" must be followed by something other than the closing "]".
            if (pos + 1 < in.size() && in[pos] == u'-' && in[pos + 1] != u']') {
                QChar last = in[pos + 1];
                pos += 2;
                if (last == u'\\') {
                    if (pos >= in.size()) {
                        return fail(QStringLiteral("\"\\\" at the end"));
                    }
                    last = in[pos++];
                }
                // Refused here with a readable reason: "[z-a]" would otherwise fail only when the
                // expression is compiled.
                if (last < c) {
                    return fail(QStringLiteral("reversed character range"));
                }
                // Both ends are escaped but the "-" between them is not, since it has to keep its
                // meaning as a range.
                set += QRegularExpression::escape(QString(c)) + u'-' + QRegularExpression::escape(QString(last));
            } else {
                set += QRegularExpression::escape(QString(c));
            }
            any = true;
        }
        return fail(QStringLiteral("unclosed \"[\""));
    }

    // A sequence up to the end, or up to a "," or "}" of the enclosing alternatives when `depth` > 0.
    bool sequence(int depth)
    {
        while (pos < in.size()) {
            const QChar c = in[pos];
            // The separator is left unread, so that `alternatives` can see whether another branch
            // follows or the group ends. At depth 0 a "," is plain text and a "}" is an error.
            if (depth > 0 && (c == u',' || c == u'}')) {
                return true;
            }
            ++pos;
            if (c == u'*') {
                // Stands for any run of characters, an empty one included; a "/" is not treated
                // specially.
                out += QStringLiteral(".*");
            } else if (c == u'?') {
                out += u'.';
            } else if (c == u'[') {
                if (!charClass()) {
                    return false;
                }
            } else if (c == u'{') {
                if (!alternatives(depth + 1)) {
                    return false;
                }
            } else if (c == u'}') {
                return fail(QStringLiteral("\"}\" without \"{\""));
            } else if (c == u'\\') {
                if (pos >= in.size()) {
                    return fail(QStringLiteral("\"\\\" at the end"));
                }
                out += QRegularExpression::escape(QString(in[pos++]));
            } else {
                out += QRegularExpression::escape(QString(c));
            }
        }
        // The end of the text is the normal end at depth 0 only; inside braces it means that the
        // "}" is missing.
        return depth == 0 || fail(QStringLiteral("unclosed \"{\""));
    }

    // `pos` is just past the "{".
    bool alternatives(int depth)
    {
        // The group keeps "|" from reaching beyond the braces. Branches may be empty: "a{,b}"
        // becomes "a(?:|b)" and matches "a" and "ab".
        out += QStringLiteral("(?:");
        while (true) {
            if (!sequence(depth)) {
                return false;
            }
            if (pos >= in.size()) {
                return fail(QStringLiteral("unclosed \"{\""));
            }
            if (in[pos++] == u'}') {
                out += u')';
                return true;
            }
            out += u'|';
            // Spaces after a comma are dropped, so "{a, b}" equals "{a,b}". Spaces after "{" or
            // before a comma count as text.
            while (pos < in.size() && in[pos] == u' ') {
                ++pos;
            }
        }
    }
};

}  // namespace

std::optional<GlobPattern> GlobPattern::parse(const QString& pattern, QString* error)
{
    Converter c{pattern};
    if (!c.sequence(0)) {
        if (error) {
            *error = c.error;
        }
        return std::nullopt;
    }
    // Anchored so that the whole name must match: "*.h" takes "a.h" but not "a.hpp". The option
    // lets "*" and "?" match line breaks in a name too.
    QRegularExpression regex(QRegularExpression::anchoredPattern(c.out),
                             QRegularExpression::DotMatchesEverythingOption);
    // Catches what the converter let through but the regular expression library refuses; the
    // caller then gets the library's text.
    if (!regex.isValid()) {
        if (error) {
            *error = regex.errorString();
        }
        return std::nullopt;
    }
    // Prepares the expression now, so that the first match does not bear the cost.
    regex.optimize();
    return GlobPattern(pattern, std::move(regex));
}

bool GlobPattern::matches(const QString& fileName) const
{
    // Case counts, since no case-insensitive option is set.
    return regex_.match(fileName).hasMatch();
}

}  // namespace sondrix::core
