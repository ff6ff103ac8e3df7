#pragma once
// File-name glob patterns: "*" (any run of characters), "?" (one character), "[...]" (one character of a set,
// with ranges "a-z" and a leading "!" or "^" for the complement), "{a,b,...}" (any one alternative, nestable;
// blanks right after a comma are ignored, so "{*.hdf5, *.png}" means the same as "{*.hdf5,*.png}") and "\"
// to take the next character literally. A pattern always matches the whole name, letter case counting.
// THREADING: immutable once parsed; safe to share between threads.
#include <optional>

#include <QRegularExpression>
#include <QString>

namespace sondrix::core {

class GlobPattern {
public:
    // None when the text is not a pattern: an unclosed "[" or "{", a "}" without its "{", an empty set
    // "[]", a reversed range such as "[z-a]", or a "\" at the very end. `error` then says why.
    static std::optional<GlobPattern> parse(const QString& pattern, QString* error = nullptr);

    bool matches(const QString& fileName) const;
    const QString& pattern() const { return pattern_; }
    // The anchored regular expression the pattern stands for.
    const QRegularExpression& regularExpression() const { return regex_; }

private:
    GlobPattern(QString pattern, QRegularExpression regex) : pattern_(std::move(pattern)), regex_(std::move(regex)) {}

    QString pattern_;
    QRegularExpression regex_;
};

}  // namespace sondrix::core
