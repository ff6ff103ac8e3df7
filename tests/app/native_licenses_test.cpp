/*
 * Registers the native libraries' licenses in an emptied registry and checks their names, order
 * and minimum length.
 */
#include <gtest/gtest.h>

#include "app/native_licenses.h"
#include "core/license_registry.h"
#include "support/qt_print.h"

namespace {

TEST(NativeLicensesTest, OneEntryPerBundledLibraryInOrderWithItsWholeText)
{
    // Entries left by other code would upset the exact count of three and the positions compared
    // below.
    sondrix::core::LicenseRegistry::resetForTests();
    sondrix::app::registerNativeLibraryLicenses();
    const auto entries = sondrix::core::LicenseRegistry::collect();
    ASSERT_EQ(entries.size(), 3u);
    const char* expected[] = {"xtl", "xtensor", "HDF5"};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].packages, QStringList{QString::fromLatin1(expected[i])});
        // An entry holding little more than a name would fail here.
        EXPECT_GT(entries[i].text.size(), 500);
    }
    EXPECT_TRUE(entries[2].text.contains(QLatin1String("HDF5")));
    sondrix::core::LicenseRegistry::resetForTests();
}

}  // namespace
