// The layers' enumeration mirrors each take part in core's names; one source file may use both.
#include <gtest/gtest.h>

#include "hdf5/index_enums.h"
#include "rest/model/enums.h"

namespace sondrix {
namespace {

TEST(EnumHeaders, RestAndHdf5NamesWorkInOneSourceFile)
{
    EXPECT_EQ(core::enumName(rest::Role::scopeAdmin), QStringLiteral("scopeAdmin"));
    EXPECT_EQ(QString::fromLatin1(core::EnumNames<hdf5::H5T_class_t>::type()), QStringLiteral("H5T_class_t"));
}

}  // namespace
}  // namespace sondrix
