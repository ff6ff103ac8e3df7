/*
 * Pins how kindOfNetworkError() sorts QNetworkReply errors into HttpFailureKind. A table pairs
 * each listed error with its kind: a refused or lost connection gives ConnectionError, an abort
 * Cancel and a timeout ConnectionTimeout, while NoError and errors raised after an answer give
 * Unknown. One loop checks the rows, so a further mapping is tested by adding a row.
 */
#include <QNetworkReply>

#include <gtest/gtest.h>

#include "rest/http/reply_watchdog.h"
#include "support/qt_print.h"

namespace sondrix::rest::http {
namespace {

// The one table both the API client and the signed-link transfers classify Qt's errors with.
TEST(NetworkErrorKinds, EachQtErrorHasOneKind)
{
    using E = QNetworkReply;
    using K = HttpFailureKind;
    const struct {
        QNetworkReply::NetworkError error;
        HttpFailureKind kind;
    } cases[] = {
        {E::ConnectionRefusedError, K::ConnectionError},
        {E::RemoteHostClosedError, K::ConnectionError},
        {E::HostNotFoundError, K::ConnectionError},
        {E::TemporaryNetworkFailureError, K::ConnectionError},
        {E::NetworkSessionFailedError, K::ConnectionError},
        {E::UnknownNetworkError, K::ConnectionError},
        {E::SslHandshakeFailedError, K::ConnectionError},
        {E::ProxyConnectionRefusedError, K::ConnectionError},
        {E::ProxyConnectionClosedError, K::ConnectionError},
        {E::ProxyNotFoundError, K::ConnectionError},
        {E::ContentReSendError, K::ConnectionError},
        {E::OperationCanceledError, K::Cancel},
        {E::TimeoutError, K::ConnectionTimeout},
        {E::ProxyTimeoutError, K::ConnectionTimeout},
        // The server answered: its status decides, not the network.
        {E::ContentNotFoundError, K::Unknown},
        {E::AuthenticationRequiredError, K::Unknown},
        {E::InternalServerError, K::Unknown},
        {E::ProtocolFailure, K::Unknown},
        {E::TooManyRedirectsError, K::Unknown},
        {E::NoError, K::Unknown},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the number of the Qt error is printed to tell which one
        // failed. EXPECT_EQ lets the loop go on to the remaining rows.
        EXPECT_EQ(kindOfNetworkError(c.error), c.kind) << int(c.error);
    }
}

}  // namespace
}  // namespace sondrix::rest::http
