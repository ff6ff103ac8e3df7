// The choice controls: scope and group multi-selection, the schema drop-down and both user searches.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <QImage>

#include "admin_fixture.h"
#include "core/theme.h"
#include "ui/admin/admin_cells.h"
#include "ui/admin/selection_controls.h"

namespace sondrix::ui::admin::testing {
namespace {

rest::ScopeReadV3 scope(const QString& uid, const QString& name)
{
    using F = rest::ScopeReadV3Fields;
    return rest::ScopeReadV3([&](rest::ScopeReadV3Builder& b) {
        b.set(&F::uid, uid);
        b.set(&F::name, name);
        b.set(&F::created, rest::UtcDateTime::nowUtc());
        b.set(&F::modified, rest::UtcDateTime::nowUtc());
    });
}

// The external flag decides whether the group's label gets the " (federated)" suffix and whether
// it can be locked.
rest::UserGroupRead group(const QString& uid, const QString& name, bool external)
{
    using F = rest::UserGroupReadFields;
    return rest::UserGroupRead([&](rest::UserGroupReadBuilder& b) {
        b.set(&F::uid, uid);
        b.set(&F::name, name);
        b.set(&F::isExternal, external);
        b.set(&F::created, rest::UtcDateTime::nowUtc());
        b.set(&F::modified, rest::UtcDateTime::nowUtc());
    });
}

rest::UserReadV3 userV3(const QString& sub, const QString& first, const QString& last,
                        std::optional<QString> email = std::nullopt)
{
    using F = rest::UserReadV3Fields;
    return rest::UserReadV3([&](rest::UserReadV3Builder& b) {
        b.set(&F::sub, sub);
        b.set(&F::firstname, first);
        b.set(&F::lastname, last);
        // The address is set only when given, so a user without one has no value at all instead of
        // an empty string. The tile text and the search for "@" depend on that difference.
        if (email) {
            b.set(&F::email, *email);
        }
        b.set(&F::isEnabled, true);
        b.set(&F::created, rest::UtcDateTime::nowUtc());
        b.set(&F::modified, rest::UtcDateTime::nowUtc());
    });
}

// Keeps the order of the input, so comparisons made with it also check sorting.
QStringList subs(const std::vector<rest::UserReadV3>& users)
{
    QStringList out;
    for (const auto& u : users) {
        out << u->sub;
    }
    return out;
}

TEST(ScopeMultiSelection, TicksChipsSearchAndReopen)
{
    // Declared before the host on purpose: locals are destroyed in reverse order, so the host and
    // the control under it are gone before the list they point to.
    QStringList selected;
    const std::vector<rest::ScopeReadV3> all{scope("a", "Alpha Lab"), scope("b", "Beta"), scope("c", "Gamma lab")};
    QWidget host;
    CheckListSelector* control = makeScopeMultiSelection(&selected, all, &host);
    EXPECT_EQ(control->button()->text(), QStringLiteral("Scopes selection"));
    EXPECT_TRUE(control->chipLabels().isEmpty());
    control->setMenuOpen(true);
    // The first character is the tick mark, U+2610 for an empty box and U+2611 for a ticked one.
    // tapEntry takes the label without it.
    EXPECT_EQ(control->menuEntries(), (QStringList{"\u2610 Alpha Lab", "\u2610 Beta", "\u2610 Gamma lab"}));
    for (const char* name : {"Gamma lab", "Alpha Lab", "Beta"}) {
        control->tapEntry(QString::fromUtf8(name));
    }
    // The selection keeps the order of the taps, here c, a, b, while the menu goes on listing the
    // scopes in the order they were given.
    EXPECT_EQ(selected, (QStringList{"c", "a", "b"}));
    EXPECT_EQ(control->chipLabels(), (QStringList{"Gamma lab", "Alpha Lab", "Beta"}));
    EXPECT_TRUE(control->isMenuOpen());  // picking never closes the menu
    // Tapping a ticked entry takes it out again, which leaves c and b.
    control->tapEntry(QStringLiteral("Alpha Lab"));
    EXPECT_EQ(control->chipLabels(), (QStringList{"Gamma lab", "Beta"}));

    control->menuSearch()->setText(QStringLiteral("LAB"));
    // The menu search ignores case and only hides entries. Beta is filtered out here but stays
    // selected.
    EXPECT_EQ(control->menuEntries(), (QStringList{"\u2610 Alpha Lab", "\u2611 Gamma lab"}));
    control->setMenuOpen(false);
    // The chip is removed while the menu is closed, so the reopened menu has to read its ticks
    // from the selection again. It also starts with an empty search, which is why all three scopes
    // are back.
    ASSERT_TRUE(control->removeChip(QStringLiteral("Gamma lab")));
    control->setMenuOpen(true);
    EXPECT_EQ(control->menuSearch()->text(), QString());
    EXPECT_EQ(control->menuEntries(), (QStringList{"\u2610 Alpha Lab", "\u2611 Beta", "\u2610 Gamma lab"}));
    EXPECT_EQ(selected, QStringList{"b"});
}

// A selected uid that matches no known scope is shown by its uid instead of being dropped, so the
// user can still see and remove it.
TEST(ScopeMultiSelection, AUidWithoutAScopeShowsAsItself)
{
    QStringList selected{QStringLiteral("gone")};
    QWidget host;
    CheckListSelector* control = makeScopeMultiSelection(&selected, {scope("a", "Alpha")}, &host);
    EXPECT_EQ(control->chipLabels(), QStringList{"gone"});
    ASSERT_TRUE(control->removeChip(QStringLiteral("gone")));
    EXPECT_TRUE(selected.isEmpty());
}

// The same taps run with and without the lock. Unlocked, the first tap unticks the federated group
// and the second adds Physics, which leaves just p. Locked, the first tap has no effect, so f
// stays and p is added behind it.
TEST(GroupMultiSelection, FederatedGroupsAreLockedOnlyWhenAsked)
{
    const std::vector<rest::UserGroupRead> all{group("p", "Physics", false), group("f", "Staff", true)};
    for (bool lock : {false, true}) {
        QStringList selected{QStringLiteral("f")};
        QWidget host;
        CheckListSelector* control = makeGroupMultiSelection(&selected, all, lock, &host);
        EXPECT_EQ(control->chipLabels(), QStringList{"Staff (federated)"});
        control->setMenuOpen(true);
        control->tapEntry(QStringLiteral("Staff (federated)"));
        control->tapEntry(QStringLiteral("Physics"));
        EXPECT_EQ(selected, lock ? (QStringList{"f", "p"}) : QStringList{"p"}) << lock;
        // False in both rounds but for different reasons: without the lock the chip is already
        // gone, and with it the chip may not be removed.
        EXPECT_EQ(control->removeChip(QStringLiteral("Staff (federated)")), false) << lock;
    }
}

// A current schema that is not in the list leaves the box without a shown entry. It does not fall
// back to "None", which would look like a scope that has no schema.
TEST(SchemaDropDown, StartsOnTheCurrentSchemaAndSetsTheChoice)
{
    std::vector<rest::SchemaReadV3> schemas;
    for (const auto& entry : {std::pair{"s1", "Measurement"}, std::pair{"s2", "Legacy"}}) {
        using F = rest::SchemaReadV3Fields;
        schemas.emplace_back([&](rest::SchemaReadV3Builder& b) {
            b.set(&F::uuid, QString::fromUtf8(entry.first));
            b.set(&F::name, QString::fromUtf8(entry.second));
            b.set(&F::created, rest::UtcDateTime::nowUtc());
            b.set(&F::modified, rest::UtcDateTime::nowUtc());
        });
    }
    const struct {
        std::optional<QString> current;
        QString shown;
    } cases[] = {{std::nullopt, QStringLiteral("None")},
                 {QStringLiteral("s2"), QStringLiteral("Legacy")},
                 {QStringLiteral("missing"), QString()}};
    for (const auto& c : cases) {
        // Starts from a value unrelated to the schemas, so that any write made while the widget is
        // built would be noticed.
        std::optional<SchemaDropdownItem> selected = SchemaDropdownItem{QStringLiteral("kept"), QStringLiteral("k")};
        SchemaDropDownWidget w(&selected, c.current, schemas);
        EXPECT_EQ(w.combo()->currentText(), c.shown);
        EXPECT_EQ(selected->uuid, QStringLiteral("k"));  // untouched until a choice
        // Entry 0 is "None", so entry 1 is the first schema. Only the signal is emitted and the
        // current index does not move, so the handler has to use the index it is passed.
        emit w.combo()->activated(1);
        EXPECT_EQ(selected, (SchemaDropdownItem{QStringLiteral("Measurement"), QStringLiteral("s1")}));
        // Choosing "None" empties the optional; it does not store an item with an empty uuid.
        emit w.combo()->activated(0);
        EXPECT_FALSE(selected.has_value());
    }
}

TEST(UserTiles, InitialsAndTheSecondLine)
{
    EXPECT_EQ(UserTile::initials(QStringLiteral("Carol"), QStringLiteral("Curie")), QStringLiteral("CC"));
    EXPECT_EQ(UserTile::initials(QString(), QStringLiteral("Curie")), QStringLiteral("C"));
    EXPECT_EQ(UserTile::initials(QString(), QString()), QString());
    QWidget host;
    // Without an address the second line is the sub alone. With one, the address comes first, and
    // the separator has two blanks on each side of the dash.
    for (const auto& [email, line] :
         {std::pair{std::optional<QString>(), QStringLiteral("carol")},
          std::pair{std::optional<QString>(QStringLiteral("c@x.org")), QStringLiteral("c@x.org  -  carol")}}) {
        UserTile* tile = makeReadOnlyUserTile(userV3("carol", "Carol", "Curie", email), &host);
        EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("userDetails"))->text(), line);
        EXPECT_FALSE(tile->hasRemoveButton());
    }
}

// The input is deliberately out of order and mixes upper and lower case. Sorting ignores case:
// comparing character codes would put "Bob" before "ann".
TEST(GroupUserSearch, FindsBySubNamesOrAddressSortedByFirstName)
{
    const std::vector<rest::UserReadV3> users{userV3("zed", "zoe", "Zed", QStringLiteral("zoe@lab.org")),
                                              userV3("bob", "Bob", "Bohr"),
                                              userV3("ann", "ann", "Annex", QStringLiteral("a@x.org"))};
    EXPECT_EQ(subs(GroupUserSearchBar::searchResults(users, QString())), (QStringList{"ann", "bob", "zed"}));
    EXPECT_EQ(subs(GroupUserSearchBar::searchResults(users, QStringLiteral("LAB.ORG"))), QStringList{"zed"});
    // Only addresses contain this character, so bob, who has none, drops out, and the two hits
    // still come back sorted.
    EXPECT_EQ(subs(GroupUserSearchBar::searchResults(users, QStringLiteral("@"))), (QStringList{"ann", "zed"}));
    // A hit inside a word counts, here in "Bohr".
    EXPECT_EQ(subs(GroupUserSearchBar::searchResults(users, QStringLiteral("ohr"))), QStringList{"bob"});
}

// Adds nothing to the base fixture; it gives the search tests a suite name of their own.
class UserSearchTest : public AdminTest {};

// Checks two things: keys typed quickly lead to one request, and an answer that arrives after a
// newer search was made is thrown away.
TEST_F(UserSearchTest, TypingIsDebouncedAndTheNewestAnswerWins)
{
    signInAs(seed::kSuperuser);
    std::vector<rest::UserRead> selected;
    auto* bar = new ScopeUserSearchBar(services(), &selected, &window);
    bar->show();
    QTest::keyClicks(bar->searchField(), QStringLiteral("bo"));
    ASSERT_TRUE(waitUntil([&] { return bar->suggestionTiles().size() == 1; }));
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v2/users/")).size(), 1);  // one fetch for the whole word

    // The answer to "bob" is slow; the later "alice" must win even though it arrives first.
    server().faults().delayNext("GET", QStringLiteral("/api/v2/users/"), std::chrono::milliseconds(400));
    QTest::keyClicks(bar->searchField(), QStringLiteral("b"));
    // The slow request has to be on its way before the field changes. Otherwise the pause after
    // typing would merge both words into one fetch, and the delay would hit the search for alice.
    ASSERT_TRUE(waitUntil([&] { return bar->pendingFetches() == 1; }));
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), QStringLiteral("ALI"));
    // Waiting for the late answer to be dropped is what gives the next checks their meaning. Read
    // earlier, the list would show alice even if the old answer were about to replace her.
    ASSERT_TRUE(waitUntil([&] { return bar->droppedAnswers() == 1; }));
    ASSERT_EQ(bar->suggestionTiles().size(), 1);
    EXPECT_EQ(bar->suggestionTiles().first()->id(), seed::kAlice);
}

TEST_F(UserSearchTest, ChoosingAndRemovingUsersEditsTheCallersList)
{
    signInAs(seed::kSuperuser);
    std::vector<rest::UserRead> selected;
    auto* bar = new ScopeUserSearchBar(services(), &selected, &window);
    bar->show();
    QTest::keyClicks(bar->searchField(), QStringLiteral("example.org"));  // every user with an address
    ASSERT_TRUE(waitUntil([&] { return bar->suggestionTiles().size() == 5; }));
    // Tiles are looked up by id each time, because a change of the selection may replace them and
    // leave an older pointer dangling.
    auto tileOf = [&](const QString& id) -> UserTile* {
        for (UserTile* t : bar->suggestionTiles()) {
            if (t->id() == id) {
                return t;
            }
        }
        return nullptr;
    };
    // Carol has no address to match, so she is missing among the five hits.
    ASSERT_FALSE(tileOf(seed::kCarol));
    tileOf(seed::kBob)->tap();
    // A chosen user stays in the suggestions and is marked there by a remove button.
    ASSERT_TRUE(waitUntil([&] { return tileOf(seed::kBob) && tileOf(seed::kBob)->hasRemoveButton(); }));
    tileOf(seed::kBob)->tap();  // already chosen: nothing more
    // The second tap must not add bob again, so the list holds no duplicate.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(bar->chosenTiles().size(), 1);
    bar->chosenTiles().first()->removeClicked();
    EXPECT_TRUE(selected.empty());
    // The caller's list is emptied at once, while the suggestion tile is given time to lose its
    // remove button.
    ASSERT_TRUE(waitUntil([&] { return tileOf(seed::kBob) && !tileOf(seed::kBob)->hasRemoveButton(); }));
}

// Taps both results and checks that the chosen tiles and the caller's list end up in the same
// order, sorted by first name.
TEST_F(UserSearchTest, TheGroupSearchSortsItsMembersAndAddsFromTheResults)
{
    signInAs(seed::kSuperuser);
    std::vector<rest::UserReadV3> members;
    auto* bar = new GroupUserSearchBar(services(), &members, &window);
    bar->show();
    // The group search has to be opened before typing, unlike the scope search, which is typed
    // into straight after show().
    bar->openSearch();
    QTest::keyClicks(bar->searchField(), QStringLiteral("s"));
    ASSERT_TRUE(waitUntil([&] { return !bar->suggestionTiles().isEmpty(); }));
    QStringList order;
    for (UserTile* t : bar->suggestionTiles()) {
        order << t->id();
    }
    EXPECT_EQ(order, (QStringList{seed::kSuperuser, seed::kScopeAdmin}));  // Sam before Sina
    for (UserTile* t : bar->suggestionTiles()) {
        t->tap();
    }
    ASSERT_TRUE(waitUntil([&] { return bar->chosenTiles().size() == 2; }));
    QStringList chosen;
    for (UserTile* t : bar->chosenTiles()) {
        chosen << t->id();
    }
    EXPECT_EQ(chosen, (QStringList{seed::kSuperuser, seed::kScopeAdmin}));
    EXPECT_EQ(subs(members), chosen);
}

// The tile is painted once under each theme, and the colour is read from the rendered picture, so
// a colour stored when the tile was made would be caught.
TEST(UserTiles, AChosenTileTakesTheNewThemesColoursAfterASwitch)
{
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that run after this one. The check in the loop is an EXPECT, which lets a failure still
    // reach that line.
    const QPalette before = QApplication::palette();
    QWidget host;
    auto* tile = new UserTile(
        UserTile::Style::avatar, {QStringLiteral("Carol"), QStringLiteral("Curie"), {}, QStringLiteral("carol")}, true,
        true, [] {}, {}, &host);
    tile->resize(300, 60);
    host.resize(320, 80);
    host.show();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        const core::Theme theme = core::buildTheme(dark);
        QApplication::setPalette(theme.palette);
        // Lets the pending palette change reach the tile before it is drawn.
        QCoreApplication::processEvents();
        const QImage shot = tile->grab().toImage();
        // Samples the background four pixels in from the bottom right corner, for example (296,
        // 56) in a tile of 300 by 60.
        EXPECT_EQ(shot.pixelColor(tile->width() - 4, tile->height() - 4).rgb(),
                  theme.palette.color(QPalette::AlternateBase).rgb());
    }
    QApplication::setPalette(before);
}

TEST(UserTiles, CellsShowAtMostTwoLinesAndFadeTheRest)
{
    QWidget host;
    const QString longMail = QStringLiteral(
        "a.very.long.address.that.goes.on.and.on@institute-of-measurements.example.org "
        "with more words to wrap onto a third and a fourth line");
    auto* tile = new UserTile(
        UserTile::Style::cells, {QStringLiteral("Carol"), QStringLiteral("Curie"), longMail, QStringLiteral("carol")},
        false, false, [] {}, {}, &host);
    // heightForWidth gives -1 for a widget whose height does not depend on its width, and a fixed
    // height is used then.
    tile->resize(480, tile->heightForWidth(480) > 0 ? tile->heightForWidth(480) : 120);
    host.resize(500, 200);
    host.show();
    QCoreApplication::processEvents();
    TwoLineCell* mail = nullptr;
    TwoLineCell* name = nullptr;
    // The cells share one object name, so they are told apart by their text.
    for (TwoLineCell* cell : tile->findChildren<TwoLineCell*>(QStringLiteral("userCell"))) {
        if (cell->text() == longMail) {
            mail = cell;
        }
        if (cell->text() == QStringLiteral("carol")) {
            name = cell;
        }
    }
    ASSERT_TRUE(mail && name);
    const int line = mail->fontMetrics().lineSpacing();
    EXPECT_TRUE(mail->isClipped());
    // Two lines is the limit, with one pixel allowed for rounding.
    EXPECT_LE(mail->height(), 2 * line + 1);
    EXPECT_FALSE(name->isClipped());
    // The second line fades: its ink is fainter towards its bottom than the first line's.
    const QImage shot = mail->grab().toImage();
    // Returns the strongest ink found in the rows from y0 up to but not including y1, or 0 if
    // there is none.
    auto darkest = [&](int y0, int y1) {
        int alpha = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                const QColor bg = mail->palette().color(QPalette::Window);
                // A translucent pixel is measured by its opacity, an opaque one by how far its
                // lightness is from the background. The second way works for dark text on light
                // and for light text on dark.
                const int ink = c.alpha() < 255 ? c.alpha() : std::abs(c.lightness() - bg.lightness());
                alpha = std::max(alpha, ink);
            }
        }
        return alpha;
    };
    // Compares the first line with the last quarter of the second. With a line height of 16 that
    // is rows 0 to 15 against rows 28 to 31, and the first must be more than twice as strong.
    EXPECT_GT(darkest(0, line), 2 * darkest(line + line * 3 / 4, 2 * line));
}

}  // namespace
}  // namespace sondrix::ui::admin::testing
