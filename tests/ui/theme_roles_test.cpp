/*
 * Holds the font and colour of each listed role against fixed expectations. The font test derives
 * one font per role from a common base and compares size, weight and family. The colour test reads
 * each style rule back into a colour and compares it with the role's own, so that the two ways of
 * asking for a colour cannot drift apart.
 */
#include <QFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "ui/widgets/theme_roles.h"

using namespace sondrix::ui;

namespace {

struct RoleCase {
    TextRole role;
    double points;  // from a 10 pt base
    bool bold;
};

TEST(TextRoles, GiveTheSizesAndWeightsOfTheScreens)
{
    const RoleCase cases[] = {
        {TextRole::body, 10, false},        {TextRole::strong, 10, true},           {TextRole::cardName, 11.5, true},
        {TextRole::sectionTitle, 12, true}, {TextRole::pageHeading, 14, false},     {TextRole::largeControl, 16, false},
        {TextRole::display, 18, true},      {TextRole::caption, 12, false},         {TextRole::tabTitle, 16, false},
        {TextRole::largeField, 17, false},  {TextRole::largeText, 18, false},       {TextRole::largeStrong, 18, true},
        {TextRole::dialogTitle, 20, true},  {TextRole::sectionHeadline, 24, false}, {TextRole::hero, 30, false},
    };
    QFont base(QStringLiteral("Sans"));
    base.setPointSizeF(10);
    for (const RoleCase& c : cases) {
        const QFont f = roleFont(base, c.role);
        // The role's number in the message tells which row of the table failed.
        EXPECT_DOUBLE_EQ(f.pointSizeF(), c.points) << int(c.role);
        EXPECT_EQ(f.bold(), c.bold) << int(c.role);
        EXPECT_EQ(f.family(), base.family()) << int(c.role);
    }
    // A bold base loses its weight where the role is a plain one.
    QFont boldBase = base;
    boldBase.setBold(true);
    EXPECT_FALSE(roleFont(boldBase, TextRole::pageHeading).bold());
}

TEST(ColorRoles, StyleRulesCarryTheRoleColour)
{
    // Anchored at both ends: capital hex digits or an eight-digit form with alpha would not match.
    static const QRegularExpression rule(QStringLiteral("^color: (#[0-9a-f]{6});$"));
    for (const ColorRole role :
         {ColorRole::error, ColorRole::warning, ColorRole::accent, ColorRole::accentBorder, ColorRole::link,
          ColorRole::muted, ColorRole::disabledText, ColorRole::avatarFill, ColorRole::avatarText, ColorRole::live}) {
        const QRegularExpressionMatch m = rule.match(colorRule(role));
        // Without a match captured(1) would be empty and give an invalid colour, so the test stops
        // here.
        ASSERT_TRUE(m.hasMatch()) << colorRule(role).toStdString();
        EXPECT_EQ(QColor(m.captured(1)), roleColor(role));
        // Six digits cannot carry transparency, so a translucent role colour would lose it in the
        // rule.
        EXPECT_EQ(roleColor(role).alpha(), 255);
    }
    // Error texts keep the red that reads on both themes, and the style sheets' "grey" stays that grey.
    EXPECT_EQ(roleColor(ColorRole::error), QColor(0xD3, 0x2F, 0x2F));
    EXPECT_EQ(roleColor(ColorRole::muted), QColor(QStringLiteral("grey")));
}

}  // namespace
