/*
 * Checks how a failure becomes text for the user. Failures are built by hand, without a server,
 * and go through mapHttpError, which picks the exception class and the message. The same mapping
 * is then seen through throwMappedHttpError, which throws the result, and through runApiAction and
 * runApiActionOrNotify, which run a coroutine and turn its exception into a returned or a notified
 * message.
 */
#include <gtest/gtest.h>

#include "client/app_exception.h"
#include "support/qt_print.h"
#include "support/run_task.h"

namespace sondrix::client {
namespace {

using rest::http::HttpFailure;
using rest::http::HttpFailureKind;
using rest::http::HttpResponse;

// Builds the failure an HTTP client would raise for a reply with this status and body. The message
// is made from the status, such as "status 500", so a test can tell when the mapping fell back to
// it.
HttpFailure failureWith(int status, const std::string& body, HttpFailureKind kind = HttpFailureKind::BadResponse)
{
    HttpResponse reply;
    reply.statusCode = status;
    // With exceptions switched off, a body that is not JSON comes back as a discarded value
    // instead of throwing. It is then stored as plain text, as with the HTML page of the 500 case.
    auto json = rest::Json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        reply.data = QString::fromStdString(body);
    } else {
        reply.data = json;
    }
    return HttpFailure(kind, {}, QStringLiteral("status %1").arg(status), reply);
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct MapCase {
    const char* name;
    int status;
    const char* body;
    HttpFailureKind kind;
    const char* expectedClass;
    const char* expectedMessage;
};

class MapHttpErrorTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapHttpErrorTest, MapsToReadableMember)
{
    const MapCase& c = GetParam();
    // The action phrase shows up only in fallback texts, as in "Could not create the bucket.
    // Please check your input."; a usable detail from the server replaces it.
    const auto mapped = mapHttpError(failureWith(c.status, c.body, c.kind), QStringLiteral("create the bucket"));
    // toString() puts the class name before the message, so one comparison covers both the class
    // chosen and its text.
    EXPECT_EQ(mapped->toString(),
              QString::fromUtf8(c.expectedClass) + QStringLiteral(": ") + QString::fromUtf8(c.expectedMessage));
}

// The failure kind is looked at before the status, so a timeout with a 400 reply is still a
// network error. In a detail list a leading "body" is dropped from loc and the rest is joined with
// dots: body, items, 2 with the message "bad" gives "items.2: bad", while query, limit keeps its
// first part. Several items go on separate lines. A detail that yields no readable text is shown
// as its raw JSON.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MapHttpErrorTest,
    ::testing::Values(
        MapCase{"timeout_wins_over_400", 400, R"({"detail":"bad"})", HttpFailureKind::ReceiveTimeout,
                "NetworkException", "Network connection error. Please check your internet connection and try again."},
        MapCase{"loc_body_name", 422, R"({"detail":[{"loc":["body","name"],"msg":"field required"}]})",
                HttpFailureKind::BadResponse, "RequestException", "name: field required"},
        MapCase{"loc_query_limit", 422, R"({"detail":[{"loc":["query","limit"],"msg":"too big"}]})",
                HttpFailureKind::BadResponse, "RequestException", "query.limit: too big"},
        MapCase{"loc_only_body", 422, R"({"detail":[{"loc":["body"],"msg":"not json"}]})", HttpFailureKind::BadResponse,
                "RequestException", "not json"},
        MapCase{"integer_in_loc", 422, R"({"detail":[{"loc":["body","items",2],"msg":"bad"}]})",
                HttpFailureKind::BadResponse, "RequestException", "items.2: bad"},
        MapCase{"two_items", 422, R"({"detail":[{"loc":["body","a"],"msg":"x"},{"loc":["body","b"],"msg":"y"}]})",
                HttpFailureKind::BadResponse, "RequestException", "a: x\nb: y"},
        MapCase{"conflict_text", 409, R"({"detail":"Bucket exists"})", HttpFailureKind::BadResponse, "RequestException",
                "Bucket exists"},
        MapCase{"bad_request_without_detail", 400, R"({})", HttpFailureKind::BadResponse, "RequestException",
                "Could not create the bucket. Please check your input."},
        MapCase{"server_error_not_json", 500, "<html>oops</html>", HttpFailureKind::BadResponse, "ServerException",
                "Could not create the bucket: status 500"},
        MapCase{"unauthorised_without_detail", 401, R"({"other":1})", HttpFailureKind::BadResponse,
                "AuthenticationException", "Authentication required."},
        MapCase{"forbidden_without_detail", 403, "", HttpFailureKind::BadResponse, "ForbiddenException",
                "Access denied."},
        MapCase{"detail_number", 409, R"({"detail":42})", HttpFailureKind::BadResponse, "RequestException", "42"},
        // A loc of the wrong shape must still give the user something to read.
        MapCase{"loc_not_a_list", 422, R"({"detail":[{"loc":"body","msg":"x"}]})", HttpFailureKind::BadResponse,
                "RequestException", R"([{"loc":"body","msg":"x"}])"},
        MapCase{"items_all_empty", 422, R"({"detail":[{"msg":""}]})", HttpFailureKind::BadResponse, "RequestException",
                R"([{"msg":""}])"}),
    [](const auto& p) { return std::string(p.param.name); });

// Every kind without a reply: the network's own faults read as a network error, the rest as the action's.
TEST(MapHttpError, NetworkFaultsAndOnlyThoseReadAsNetworkErrors)
{
    const QString network = QStringLiteral(
        "NetworkException: Network connection error. Please check your internet connection and try again.");
    // The fallback is made of the action and the failure's own message, here "load" and "boom".
    const QString other = QStringLiteral("ServerException: Could not load: boom");
    const struct {
        HttpFailureKind kind;
        bool isNetwork;
    } cases[] = {
        {HttpFailureKind::ConnectionTimeout, true}, {HttpFailureKind::SendTimeout, true},
        {HttpFailureKind::ReceiveTimeout, true},    {HttpFailureKind::ConnectionError, true},
        {HttpFailureKind::BadResponse, false},      {HttpFailureKind::Cancel, false},
        {HttpFailureKind::Unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rest::http::failureKindName(c.kind).toStdString());
        // Checks the predicate against the same row as the mapping, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(rest::http::isNetworkFailure(c.kind), c.isNetwork);
        // No reply is attached, so the kind alone decides the class. A cancelled request therefore
        // counts as a server error, not a network one.
        const HttpFailure failure(c.kind, {}, QStringLiteral("boom"));
        EXPECT_EQ(mapHttpError(failure, QStringLiteral("load"))->toString(), c.isNetwork ? network : other);
    }
}

TEST(MapHttpError, NoReplyIsServerExceptionWithMessage)
{
    const HttpFailure f(HttpFailureKind::Unknown, {}, QStringLiteral("token was not refreshed, request aborted."));
    const auto mapped = mapHttpError(f, QStringLiteral("load"));
    EXPECT_EQ(mapped->toString(),
              QStringLiteral("ServerException: Could not load: token was not refreshed, request aborted."));
}

TEST(MapHttpError, RaiseThrowsTheConcreteClass)
{
    // The mapped exception is held through a pointer. Throwing it as its base type would lose the
    // derived class, and callers that catch RequestException or ForbiddenException would miss it.
    EXPECT_THROW(throwMappedHttpError(failureWith(409, R"({"detail":"x"})"), QStringLiteral("a")), RequestException);
    EXPECT_THROW(throwMappedHttpError(failureWith(403, "{}"), QStringLiteral("a")), ForbiddenException);
}

TEST(AppExceptions, ConstructedMessages)
{
    // The actual digest comes first and the expected one second, the reverse of their order in the
    // message. Both are strings, so the compiler would not notice a swap.
    EXPECT_EQ(ChecksumException(QStringLiteral("aa"), QStringLiteral("bb"), QStringLiteral("f.h5")).message(),
              QStringLiteral("MD5 checksum mismatch for downloaded file (f.h5): expected bb, got aa"));
    EXPECT_EQ(S3DownloadException(QStringLiteral("f.h5")).message(),
              QStringLiteral("S3 download failed for file: f.h5"));
    EXPECT_EQ(S3DownloadException(QStringLiteral("f.h5"), 404).message(),
              QStringLiteral("S3 download failed with status code: 404 for file: f.h5"));
    // A message given by the caller replaces the built text entirely, status and file name
    // included.
    EXPECT_EQ(S3DownloadException(QStringLiteral("f.h5"), 404, QStringLiteral("custom")).message(),
              QStringLiteral("custom"));
    EXPECT_EQ(RemoteFileStatusException(QStringLiteral("m")).toString(),
              QStringLiteral("RemoteFileStatusException: m"));
}

// The co_return is not reached, but it makes this function a coroutine. The exception is therefore
// stored in the task and surfaces when the task is awaited, as with a real API call, instead of
// leaving the call itself.
QCoro::Task<> throwing(std::exception_ptr e)
{
    std::rethrow_exception(e);
    co_return;
}

TEST(RunApiAction, MessageOfEachKindOfFailure)
{
    auto run = [](std::exception_ptr e) {
        return testing::runTask(runApiAction([e]() { return throwing(e); }, QStringLiteral("save")));
    };
    // No value means success; a failure gives the text to show.
    EXPECT_EQ(testing::runTask(runApiAction([]() -> QCoro::Task<> { co_return; }, QStringLiteral("save"))),
              std::nullopt);
    EXPECT_EQ(run(std::make_exception_ptr(AuthenticationException(QStringLiteral("Invalid username or password.")))),
              QStringLiteral("Invalid username or password."));
    // A raw HTTP failure goes through the same mapping as above, so the 409 detail "taken" comes
    // out without a class name.
    EXPECT_EQ(run(std::make_exception_ptr(failureWith(409, R"({"detail":"taken"})"))), QStringLiteral("taken"));
    // The text of an exception that is not one of the client's own stays hidden: "boom" must not
    // reach the user.
    EXPECT_EQ(run(std::make_exception_ptr(std::runtime_error("boom"))),
              QStringLiteral("An unexpected error occurred."));
}

TEST(RunApiActionOrNotify, NotifiesOnlyWhileTheContextLives)
{
    QStringList shown;
    auto notify = [&](const QString& m) { shown << m; };
    auto fail = []() { return throwing(std::make_exception_ptr(RequestException(QStringLiteral("bad name")))); };
    auto* context = new QObject;
    EXPECT_FALSE(testing::runTask(runApiActionOrNotify(context, fail, QStringLiteral("create the bucket"), notify)));
    // Here the action is put before the message even though the exception has a readable text of
    // its own.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Could not create the bucket. bad name")});
    // The guarded pointer is taken while the object still lives, so it turns null on delete. A raw
    // pointer would be left dangling.
    QPointer<QObject> gone = context;
    delete context;
    // The action still runs and its failure is still returned as false; just the notification is
    // dropped.
    EXPECT_FALSE(testing::runTask(runApiActionOrNotify(gone, fail, QStringLiteral("x"), notify)));
    EXPECT_EQ(shown.size(), 1);
    // Success is reported even though the context is gone.
    EXPECT_TRUE(testing::runTask(runApiActionOrNotify(
        gone, []() -> QCoro::Task<> { co_return; }, QStringLiteral("x"), notify)));
}

}  // namespace
}  // namespace sondrix::client
