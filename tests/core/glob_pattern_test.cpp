/*
 * Pins down the pattern language of GlobPattern with two tables: patterns with names they do or do
 * not match, and texts that parse must refuse. A pattern is parsed first and matched afterwards,
 * so a matching case also requires a successful parse.
 */
#include <gtest/gtest.h>

#include "core/glob_pattern.h"
#include "support/qt_print.h"

namespace sondrix::core {
namespace {

TEST(GlobPattern, MatchesWholeNamesWithLetterCaseCounting)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Alternatives nest: "{a,{b,c}d}" stands for a, bd and cd, so "cd" matches and "c" alone does
    // not. A "]" directly after "[" is a member of the set, as is a "-" at its end. Blanks are
    // dropped after a comma but kept before one.
    const Case cases[] = {
        {"*.hdf5", "data.hdf5", true},
        {"*.hdf5", "data.hdf5.bak", false},  // the whole name must match
        {"*.hdf5", "data.HDF5", false},
        {"*.hdf5", ".hdf5", true},
        {"{*.hdf5, *.png}", "image.png", true},
        {"{*.hdf5, *.png}", "results.hdf5", true},
        {"{*.hdf5, *.png}", "image.jpg", false},
        {"{*.hdf5,*.png}", "image.png", true},
        {"{a, b}.txt", " b.txt", false},  // the blank after the comma is no part of the alternative
        {"{a,  b}.txt", "b.txt", true},
        {"{a ,b}.txt", "a .txt", true},  // blanks before a comma count
        {"data_*.hdf5", "data_2021.hdf5", true},
        {"data_*.hdf5", "mydata_1.hdf5", false},
        {"*_data_*.hdf5", "final_data_2021.hdf5", true},
        {"log_??.txt", "log_AA.txt", true},
        {"log_??.txt", "log_A.txt", false},
        {"report_202[0-2].docx", "report_2021.docx", true},
        {"report_202[0-2].docx", "report_2023.docx", false},
        {"[a-z]*.md", "readme.md", true},
        {"[a-z]*.md", "Readme.md", false},
        {"[!a-z]*.md", "Readme.md", true},
        {"[^a-z]*.md", "readme.md", false},
        {"[]x]", "]", true},
        {"[a-]", "-", true},
        {"config.*", "config.yml", true},
        {"config.*", "configXyml", false},   // "." is literal
        {"a+b(1).txt", "a+b(1).txt", true},  // regular-expression characters are literal
        {"a+b(1).txt", "aab1.txt", false},
        {"\\*.txt", "*.txt", true},
        {"\\*.txt", "a.txt", false},
        {"{a,{b,c}d}", "cd", true},
        {"{a,{b,c}d}", "c", false},
        {"{,x}y", "y", true},
        {"line\nbreak*", "line\nbreak.txt", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        const auto glob = GlobPattern::parse(QString::fromUtf8(c.pattern));
        ASSERT_TRUE(glob.has_value());
        EXPECT_EQ(glob->matches(QString::fromUtf8(c.name)), c.matches);
    }
}

TEST(GlobPattern, RefusesTextsThatAreNoPattern)
{
    // "[]" fails because its "]" counts as a member and nothing closes the set; "{[}]" fails
    // because the brace inside the set does not close the group. "abc\\" is abc and one backslash,
    // with nothing left to escape.
    for (const char* bad : {"[a-z", "{a,b", "a}", "{a,b}}", "[]", "[!]", "[z-a].txt", "abc\\", "[a\\", "{[}]"}) {
        SCOPED_TRACE(bad);
        QString why;
        EXPECT_FALSE(GlobPattern::parse(QString::fromUtf8(bad), &why).has_value());
        EXPECT_FALSE(why.isEmpty());
    }
}

}  // namespace
}  // namespace sondrix::core
