// Lists and maps of REST values: copy on write, insertion order and order-free map equality.
#include "rest_test_util.h"

namespace sondrix::rest::testing {
namespace {

TEST(RestCollections, ListBuilderEditsNeverReachBuiltLists)
{
    ListBuilder<QString> b;
    b.add("a").add("b").add("c");
    const List<QString> built = b.build();
    // The edits run one after the other on [a, b, c]: set gives [x, b, c], then removeAt(1) drops
    // b and leaves [x, c], while the list built earlier must still hold all three.
    b.set(0, "x").removeAt(1);
    const List<QString> edited = b.build();
    EXPECT_EQ(built.items(), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(edited.items(), (std::vector<QString>{"x", "c"}));
    EXPECT_NE(built, edited);
    EXPECT_EQ(built, (List<QString>{"a", "b", "c"}));
    EXPECT_EQ(built.hash(), (List<QString>{"a", "b", "c"}).hash());
    EXPECT_NE(built.hash(), (List<QString>{"c", "b", "a"}).hash());
}

TEST(RestCollections, MapKeepsInsertionOrderAndComparesWithoutIt)
{
    MapBuilder<QString> b;
    // Putting z again replaces its value but keeps its first place, so the order is z, a and not
    // a, z.
    b.put("z", "1").put("a", "2").put("z", "3");
    const Map<QString> m = b.build();
    EXPECT_EQ(m.keys(), (QStringList{"z", "a"}));
    EXPECT_EQ(m.value(QStringLiteral("z")), QStringLiteral("3"));
    EXPECT_EQ(m.value(QStringLiteral("missing")), QString());

    b.remove("z").put("b", "4");
    const Map<QString> edited = b.build();
    EXPECT_EQ(m.keys(), (QStringList{"z", "a"}));
    EXPECT_EQ(edited.keys(), (QStringList{"a", "b"}));

    const Map<QString> reordered{{"a", "2"}, {"z", "3"}};
    EXPECT_EQ(m, reordered);
    // Equality ignores order, so the hash must too, or equal maps would land in different buckets
    // of a hash set.
    EXPECT_EQ(m.hash(), reordered.hash());
    EXPECT_NE(m, (Map<QString>{{"a", "2"}, {"z", "4"}}));
    EXPECT_NE(m, (Map<QString>{{"a", "2"}}));
}

}  // namespace
}  // namespace sondrix::rest::testing
