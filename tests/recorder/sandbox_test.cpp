// Which folders the recorder accepts as its sandbox home: never the user's own home, however it is written.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "recorder/recording.h"

using namespace sondrix;

namespace {

// Compares folders by where they lead, not by their text; realHome plays the user's home, inside a
// temporary folder.
TEST(RecorderSandbox, RefusesTheOwnHomeInEveryFormAndAcceptsOtherFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString realHome = root.filePath(QStringLiteral("me"));
    // Creates the home and its subfolder in one call, so the dot-dot and link rows point to
    // folders that exist.
    ASSERT_TRUE(QDir().mkpath(realHome + QStringLiteral("/inner")));
    ASSERT_TRUE(QFile::link(realHome, root.filePath(QStringLiteral("alias"))));

    // The folder "sandbox" is never created, so a home need not exist to be accepted.
    const struct {
        const char* name;
        QString home;
        bool accepted;
    } cases[] = {
        {"nothing given", QString(), false},
        {"blanks", QStringLiteral("  "), false},
        {"the home itself", realHome, false},
        {"with a trailing slash", realHome + QLatin1Char('/'), false},
        {"through a dot-dot", realHome + QStringLiteral("/inner/.."), false},
        {"through a symbolic link", root.filePath(QStringLiteral("alias")), false},
        {"a folder inside it", realHome + QStringLiteral("/inner"), true},
        {"a folder beside it", root.filePath(QStringLiteral("sandbox")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // sandboxProblem returns a message; an empty one means accepted.
        EXPECT_EQ(recorder::sandboxProblem(c.home, realHome).isEmpty(), c.accepted);
    }
}

}  // namespace
