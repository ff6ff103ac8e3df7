/*
 * Checks how SemanticVersion parses, orders and refuses version texts, and how it looks for a word
 * among the pre-release identifiers.
 */
#include <gtest/gtest.h>

#include "core/semantic_version.h"

using sondrix::core::SemanticVersion;
using sondrix::core::SemanticVersionFormatError;

namespace {

// A text that does not parse throws out of this helper, which the refusal test relies on.
SemanticVersion v(const char* text)
{
    return SemanticVersion::parse(QString::fromLatin1(text));
}

TEST(SemanticVersion, OrdersAsReleasesArePublished)
{
    // Each version ranks strictly below the next one.
    const char* ascending[] = {
        "0.9.9",
        "1.0.0-1",
        "1.0.0-2",
        "1.0.0-10",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.10",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.0+1",
        "1.0.0+2",
        "1.0.0+build",
        "1.0.1",
        "1.2.0-beta.2",
        "1.2.0",
        "1.10.0",
        "2.0.0",
    };
    // Compares neighbours in both directions. Numeric identifiers compare as numbers (beta.2
    // before beta.10) and rank below words. Build suffixes count too: 1.0.0 lies below 1.0.0+1,
    // although Semantic Versioning ignores them for precedence.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1]));
        EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
    }
}

TEST(SemanticVersion, EqualTextsAreEqualAndLeadingZerosReadAsNumbers)
{
    EXPECT_EQ(v("1.2.3-beta.1"), v("1.2.3-beta.1"));
    EXPECT_EQ(v("01.2.3"), v("1.2.3"));
    EXPECT_EQ(v("1.2.3-beta.01"), v("1.2.3-beta.1"));
}

TEST(SemanticVersion, RefusesWhatIsNotWhollyAVersion)
{
    // Covers missing and surplus parts, empty identifiers, stray whitespace including a final
    // newline, and a major number beyond the 64-bit range.
    for (const char* text : {"", "unknown", "1", "1.2", "1.2.3.4", "v1.2.3", "1.2.3-", "1.2.3-beta..1", "1.2.3+",
                             "1.2.3 ", " 1.2.3", "1.2.3-be ta", "1.2.3\n", "99999999999999999999.0.0"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(v(text), SemanticVersionFormatError);
    }
}

TEST(SemanticVersion, BetaIsAWholeIdentifier)
{
    EXPECT_TRUE(v("2.0.0-beta.3").hasPreReleaseWord(QStringLiteral("beta")));
    EXPECT_TRUE(v("2.0.0-beta").hasPreReleaseWord(QStringLiteral("beta")));
    // Identifiers are split at dots, so beta3 is one word and differs from beta.
    EXPECT_FALSE(v("2.0.0-beta3").hasPreReleaseWord(QStringLiteral("beta")));
    EXPECT_FALSE(v("2.0.0-rc.1").hasPreReleaseWord(QStringLiteral("beta")));
    // The part after the plus sign is not searched.
    EXPECT_FALSE(v("2.0.0+beta").hasPreReleaseWord(QStringLiteral("beta")));
}

}  // namespace
