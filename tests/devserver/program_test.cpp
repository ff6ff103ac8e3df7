// The `devserver` program on its own: starts on a free port, serves the published files and the sample
// data, and ends cleanly on SIGTERM with the growing file closed.
#include <csignal>

#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <hdf5.h>

#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

// Runs the built server as a separate process and talks to it over HTTP like a client. The address
// comes from the program's own output, and the later requests use it: the server list, then a
// login, then a search with the token from that login. A SIGTERM then ends the process, and after
// it has exited the test opens the HDF5 file it was writing.
TEST(DevserverProgram, ServesSampleDataAndStopsCleanly)
{
    QTemporaryDir dir;
    QProcess program;
    // Keeps error output out of the text that is searched for the address, and leaves it to be
    // printed if the start fails.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the system pick a free port, so runs side by side do not collide.
    program.start(QStringLiteral(DEVSERVER_EXE),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    QRegularExpressionMatch match;
    ASSERT_TRUE(sondrix::testing::waitUntil(
        [&] {
            // The line may arrive in pieces, so output is collected and the whole of it searched
            // again each time.
            out += program.readAllStandardOutput();
            match = listening.match(QString::fromUtf8(out));
            // An early exit also ends the wait, so a failed start does not use up the 30 seconds;
            // the check after the wait tells the two apart.
            return match.hasMatch() || program.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(30)))
        << out.toStdString();
    ASSERT_TRUE(match.hasMatch()) << out.toStdString() << program.readAllStandardError().toStdString();
    const QString base = match.captured(1);

    QNetworkAccessManager nam;
    const Json list = send(nam, base, {"GET", "/server_addresses_1.1.json"}).json();
    EXPECT_EQ(list["server_addresses"]["Local devserver"]["corvane_url"], base.toStdString());
    const QByteArray form = "grant_type=password&username=alice&password=sondrix-dev&client_id=&client_secret=";
    const Json tokens = send(nam, base, {"POST", "/api/v3/token", form, "application/x-www-form-urlencoded"}).json();
    ASSERT_TRUE(tokens.contains("access_token")) << tokens.dump();
    const QByteArray token = QByteArray::fromStdString(tokens["access_token"].get<std::string>());
    const Json live = send(nam, base,
                           {"POST", "/api/v2/datasets/search/?offset=0&limit=20", R"({"search_query":"live"})",
                            "application/json", token})
                          .json();
    // Must stop here on a wrong count, because the next line reads the first element.
    ASSERT_EQ(live.size(), 1u) << live.dump();
    EXPECT_EQ(live[0]["files"][0]["filename"], "live_cooldown.h5");
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sweep_1d.h5"))));

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    // Death by the signal itself would count as a crash exit, so the program has to catch SIGTERM
    // and return 0.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Closed by the writer: it opens without single-writer mode now.
    const hid_t file = H5Fopen(QFile::encodeName(dir.filePath(QStringLiteral("live_cooldown.h5"))).constData(),
                               H5F_ACC_RDONLY, H5P_DEFAULT);
    EXPECT_GE(file, 0);
    if (file >= 0) {
        H5Fclose(file);
    }
}

}  // namespace
}  // namespace sondrix::devserver::testing
