/*
 * Checks that a default DevServer can listen and reports a nonzero port.
 */
#include <gtest/gtest.h>

#include "devserver/dev_server.h"

TEST(DevServerSmoke, Listens)
{
    sondrix::devserver::DevServer server;
    ASSERT_TRUE(server.listen());
    EXPECT_NE(server.port(), 0);
}
