#pragma once
// Semantic version texts ("1.2.0-beta.10+build.5") and their order: major, minor and patch numerically; a
// release above its pre-releases; pre-release and build identifiers one by one (numbers numerically and below
// texts, texts by character codes, a shorter list below a longer one that it starts); a version without build
// part below one with it.
// THREADING: plain values.
#include <compare>
#include <stdexcept>
#include <variant>
#include <vector>

#include <QString>

namespace sondrix::core {

class SemanticVersionFormatError : public std::runtime_error {
public:
    explicit SemanticVersionFormatError(const QString& text);
};

struct SemanticVersion {
    using Identifier = std::variant<qulonglong, QString>;

    qulonglong major = 0;
    qulonglong minor = 0;
    qulonglong patch = 0;
    std::vector<Identifier> preRelease;
    std::vector<Identifier> build;

    // Throws SemanticVersionFormatError unless the whole text is a semantic version.
    static SemanticVersion parse(const QString& text);

    bool isPreRelease() const { return !preRelease.empty(); }
    // Whether one pre-release identifier is the text `word` itself ("beta" in 2.0.0-beta.3, not in 2.0.0-beta3).
    bool hasPreReleaseWord(const QString& word) const;

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

}  // namespace sondrix::core
