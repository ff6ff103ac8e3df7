// Which parts of a metadata tree become tabs, and in which order.
#include <gtest/gtest.h>

#include "plotengine/engine/metadata.h"
#include "ui/viewers/hdf5_metadata/hdf5_metadata_viewer.h"

namespace sondrix::ui::viewers {
namespace {

TEST(MetadataTabs, SnapshotAndInfoWithoutAttributes)
{
    plotengine::HDF5MetaData data;
    data.snapshot["run"] = 7;
    data.h5Info["temp"] = "double";
    const auto tabs = metadataTabs(data);
    ASSERT_EQ(tabs.size(), 2U);
    EXPECT_EQ(tabs[0].first, QStringLiteral("snapshot"));
    EXPECT_EQ(tabs[1].first, QStringLiteral("H5Info"));
    EXPECT_TRUE(metadataTabs({}).empty());
}

}  // namespace
}  // namespace sondrix::ui::viewers
