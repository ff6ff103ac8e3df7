// The worker that runs every statement: values, failures and the order of jobs come back to the caller
// as each job left them, and a closed executor refuses work.
#include <numeric>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/errors.h"
#include "localdb/query_executor.h"

using namespace sondrix::localdb;
using sondrix::testing::runTask;

namespace {

// Runs jobs on an executor directly, without the database class in between, on a file of its own
// in the temporary home.
class QueryExecutorTest : public sondrix::testing::TempHomeTest {
protected:
    QueryExecutor executor{home.path() + QStringLiteral("/jobs.sql")};
    // Waits for the executor to close after each test. One test has closed it already, so close()
    // must also accept a second call.
    void TearDown() override { runTask(executor.close()); }
};

TEST_F(QueryExecutorTest, ValuesAndFailuresComeBackAsTheJobLeftThem)
{
    EXPECT_EQ(runTask(executor.run<qint64>([](SqlConnection& c) { return c.execute(QStringLiteral("SELECT 1")); })), 0);
    runTask(executor.run<void>(
        [](SqlConnection& c) { c.execute(QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)")); }));
    // The job uses no SQL at all: whatever it returns must reach the caller unchanged.
    EXPECT_EQ(runTask(executor.run<QString>([](SqlConnection&) { return QStringLiteral("a value that is moved"); })),
              QStringLiteral("a value that is moved"));

    // A null message means that only the error type is checked, as the wording for a bad statement
    // is not the job's own.
    struct Failing {
        const char* name;
        std::function<void(SqlConnection&)> job;
        const char* message;  // the start of what the caller sees
    };
    const Failing failing[] = {
        {"own error", [](SqlConnection&) { throw LocalDbError(QStringLiteral("no such dataset")); }, "no such dataset"},
        {"bad statement", [](SqlConnection& c) { c.execute(QStringLiteral("SELECT * FROM missing_table")); }, nullptr},
    };
    for (const Failing& f : failing) {
        SCOPED_TRACE(f.name);
        try {
            runTask(executor.run<void>(f.job));
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "a failing job succeeded";
        } catch (const LocalDbError& e) {
            if (f.message != nullptr) {
                EXPECT_TRUE(e.message().startsWith(QLatin1String(f.message))) << e.what();
            }
        }
    }
    // A failed job leaves the connection to the next one.
    runTask(executor.run<void>(
        [](SqlConnection& c) { c.execute(QStringLiteral("INSERT INTO notes (text) VALUES ('x')")); }));
}

TEST_F(QueryExecutorTest, JobsRunInTheOrderTheyWereSubmitted)
{
    // The jobs share the vector by counted pointer, so it outlives a test that ends early. It
    // needs no lock: jobs run one after another, and the test reads it only when all have
    // finished.
    auto order = std::make_shared<std::vector<int>>();
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 20; ++i) {
        // All twenty jobs are submitted before the first is waited for. Waiting inside this loop
        // would force the order and prove nothing.
        tasks.push_back(executor.run<int>([order, i](SqlConnection&) {
            order->push_back(i);
            return i;
        }));
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(runTask(std::move(tasks[std::size_t(i)])), i);
    }
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(*order, expected);
}

TEST_F(QueryExecutorTest, AClosedExecutorRefusesWork)
{
    // A job runs first, so this closes an executor that has really been in use.
    runTask(executor.run<void>([](SqlConnection& c) { c.execute(QStringLiteral("SELECT 1")); }));
    runTask(executor.close());
    EXPECT_TRUE(executor.isClosed());
    try {
        runTask(executor.run<int>([](SqlConnection&) { return 1; }));
        FAIL() << "a closed executor ran a job";
    } catch (const LocalDbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The database is closed"));
    }
}

}  // namespace
