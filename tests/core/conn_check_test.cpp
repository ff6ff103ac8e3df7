/*
 * Checks how ConnCheck turns lists of connection types into a status, and when it leaves the
 * status alone. A test fills the fixture's answers, make() builds a ConnCheck over a FakeProbe
 * reading them, and each check uses up one answer. The probe belongs to the ConnCheck, while the
 * fixture keeps a plain pointer to count calls. The last test uses the real interface probe
 * instead.
 */
#include <deque>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QNetworkInterface>

#include <gtest/gtest.h>

#include "core/app_logger.h"
#include "core/conn_check.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix::core;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;
using CT = ConnectionType;

namespace {

// Answers from a script; an empty answer list (nullopt) throws.
class FakeProbe : public ConnectivityProbe {
public:
    // Only the pointer is kept, so the list must outlive the probe. It may be refilled between
    // checks.
    explicit FakeProbe(std::deque<std::optional<QList<CT>>>* answers) : answers_(answers) {}
    QCoro::Task<QList<CT>> checkConnectivity() override
    {
        ++calls;
        // The last answer is never removed but given again from then on, so polling cannot run out
        // of script. The list must hold at least one entry, as back() needs one.
        std::optional<QList<CT>> next = answers_->size() > 1 ? answers_->front() : answers_->back();
        if (answers_->size() > 1) {
            answers_->pop_front();
        }
        if (!next) {
            // Thrown inside a coroutine, so the error reaches whoever awaits the task.
            throw std::runtime_error("connectivity service unavailable");
        }
        co_return *next;
    }
    int calls = 0;

private:
    std::deque<std::optional<QList<CT>>>* answers_;
};

class ConnCheckTest : public sondrix::testing::TempHomeTest {
protected:
    std::unique_ptr<ConnCheck> make(bool poll = false)
    {
        auto probe = std::make_unique<FakeProbe>(&answers);
        // Taken before the probe is moved away. It stays valid only as long as the ConnCheck that
        // now owns the probe.
        probe_ = probe.get();
        return std::make_unique<ConnCheck>(std::move(probe), poll);
    }
    QString logText()
    {
        QFile f(logger().output().logFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    std::deque<std::optional<QList<CT>>> answers;
    FakeProbe* probe_ = nullptr;
};

TEST(ConnectionStatusText, NamesTheMember)
{
    EXPECT_EQ(toString(ConnectionStatus::connected), QStringLiteral("ConnectionStatus.connected"));
    EXPECT_EQ(toString(ConnectionStatus::disconnected), QStringLiteral("ConnectionStatus.disconnected"));
}

TEST_F(ConnCheckTest, ActiveTypesDecideTheStatus)
{
    struct Case {
        const char* name;
        QList<CT> types;
        ConnectionStatus expected;
    };
    const Case cases[] = {
        {"only none", {CT::none}, ConnectionStatus::disconnected},
        {"wifi and none", {CT::none, CT::wifi}, ConnectionStatus::connected},
        {"ethernet", {CT::ethernet}, ConnectionStatus::connected},
        {"mobile", {CT::mobile}, ConnectionStatus::connected},
        {"vpn", {CT::vpn}, ConnectionStatus::connected},
        {"bluetooth", {CT::bluetooth}, ConnectionStatus::connected},
        {"other", {CT::other}, ConnectionStatus::connected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers = {c.types};
        auto check = make();
        // There is no status until a first check has finished, which is different from being
        // disconnected.
        EXPECT_EQ(check->status, std::nullopt);
        runTask(check->checkConnectionPlus());
        EXPECT_EQ(check->status, c.expected);
    }
}

TEST_F(ConnCheckTest, UndecidedListsKeepTheStatusAndArePrinted)
{
    // A single none means disconnected, but an empty list or a repeated none decides nothing.
    for (const QList<CT>& undecided : {QList<CT>{}, QList<CT>{CT::none, CT::none}}) {
        SCOPED_TRACE(toString(undecided).toStdString());
        // The first answer sets a known status, so that keeping it can be told from never having
        // had one.
        answers = {QList<CT>{CT::wifi}, undecided};
        auto check = make();
        runTask(check->checkConnectionPlus());
        ::testing::internal::CaptureStdout();
        runTask(check->checkConnectionPlus());
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(check->status, ConnectionStatus::connected);
        EXPECT_NE(out.find("Other connection types detected: " + toString(undecided).toStdString()), std::string::npos)
            << out;
    }
}

TEST_F(ConnCheckTest, FailingProbeIsLoggedAndKeepsTheStatus)
{
    // Starts from disconnected, so a failure that reset the status or set it to connected would be
    // noticed.
    answers = {QList<CT>{CT::none}, std::nullopt};
    auto check = make();
    runTask(check->checkConnectionPlus());
    EXPECT_NO_THROW(runTask(check->checkConnectionPlus()));
    EXPECT_EQ(check->status, ConnectionStatus::disconnected);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Error checking connectivity: connectivity service unavailable\n")))
        << log.toStdString();
    // Two checks ran and one failed, so exactly one entry is expected.
    EXPECT_EQ(log.count(QStringLiteral("Error checking connectivity")), 1);
}

TEST_F(ConnCheckTest, PollingFollowsTheProbeFromOneSecondAfterCreation)
{
    // None is given twice so that the disconnected state lasts for two polls and the first wait
    // can see it. From the third poll on the answer is ethernet.
    answers = {QList<CT>{CT::none}, QList<CT>{CT::none}, QList<CT>{CT::ethernet}};
    auto check = make(true);
    EXPECT_EQ(probe_->calls, 0);  // nothing is asked at creation
    EXPECT_TRUE(waitUntil([&] { return check->status == ConnectionStatus::disconnected; }));
    EXPECT_TRUE(waitUntil([&] { return check->status == ConnectionStatus::connected; }));
}

TEST_F(ConnCheckTest, InterfaceProbeCountsAnUpRunningNonLoopbackInterface)
{
    // The expected result is worked out from the machine's own interfaces, so the test also holds
    // where there is no network.
    bool haveInterface = false;
    for (const auto& iface : QNetworkInterface::allInterfaces()) {
        const auto f = iface.flags();
        haveInterface |= f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning) &&
                         !f.testFlag(QNetworkInterface::IsLoopBack);
    }
    ConnCheck check(std::make_unique<NetworkInterfaceProbe>(), false);
    runTask(check.checkConnectionPlus());
    EXPECT_EQ(check.status, haveInterface ? ConnectionStatus::connected : ConnectionStatus::disconnected);
}

}  // namespace
