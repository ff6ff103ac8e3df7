/*
 * Maps Qt network errors to failure kinds and enforces three time limits on a reply through
 * single-shot timers. Construction starts the connect timer and, for a body, the send timer; reply
 * signals then stop them and restart the receive timer as the answer progresses. The first timer
 * to fire records its kind in shared state and aborts the reply, after which timedOut() and
 * describeTimeout() report it.
 */
#include "rest/http/reply_watchdog.h"

#include <QTimer>

namespace sondrix::rest::http {

HttpFailureKind kindOfNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ContentReSendError:
            return HttpFailureKind::ConnectionError;
        // A watchdog abort ends the reply with this error too, so timedOut() must be checked first
        // to tell an expired limit from a cancel.
        case QNetworkReply::OperationCanceledError:
            return HttpFailureKind::Cancel;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
            return HttpFailureKind::ConnectionTimeout;
        default:
            break;
    }
    return HttpFailureKind::Unknown;
}

// Shared with the timer callbacks, which can outlive the ReplyWatchdog because the timers belong
// to the reply.
struct ReplyWatchdog::State {
    std::optional<HttpFailureKind> timedOut;
};

namespace {

void startTimer(QTimer* timer, const Timeout& timeout)
{
    // An absent, zero or negative limit leaves the timer unstarted; starting a running timer
    // begins its interval again.
    if (timeout && timeout->count() > 0) {
        timer->start(*timeout);
    }
}

}  // namespace

ReplyWatchdog::ReplyWatchdog(QNetworkReply* reply, ReplyTimeouts limits, bool sendsBody)
    : state_(std::make_shared<State>()), limits_(limits)
{
    auto* connectTimer = new QTimer(reply);
    auto* sendTimer = new QTimer(reply);
    auto* receiveTimer = new QTimer(reply);
    for (QTimer* t : {connectTimer, sendTimer, receiveTimer}) {
        t->setSingleShot(true);
    }
    const auto expire = [reply, state = state_](HttpFailureKind kind) {
        return [reply, state, kind] {
            // The kind is stored before abort(), which emits finished(), so handlers of that
            // signal already see it; a later expiry cannot overwrite it.
            if (!state->timedOut) {
                state->timedOut = kind;
                reply->abort();
            }
        };
    };
    QObject::connect(connectTimer, &QTimer::timeout, reply, expire(HttpFailureKind::ConnectionTimeout));
    QObject::connect(sendTimer, &QTimer::timeout, reply, expire(HttpFailureKind::SendTimeout));
    QObject::connect(receiveTimer, &QTimer::timeout, reply, expire(HttpFailureKind::ReceiveTimeout));
    const auto receiving = [connectTimer, sendTimer, receiveTimer, timeout = limits.receive] {
        connectTimer->stop();
        sendTimer->stop();
        startTimer(receiveTimer, timeout);
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [connectTimer](qint64 sent, qint64) {
        if (sent > 0) {
            connectTimer->stop();
        }
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, receiving);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, receiving);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, receiving);
    QObject::connect(reply, &QNetworkReply::finished, reply, [connectTimer, sendTimer, receiveTimer] {
        connectTimer->stop();
        sendTimer->stop();
        receiveTimer->stop();
    });
    startTimer(connectTimer, limits.connect);
    // Counts from construction, not from the connection: with connect 5000 and send 3000, a
    // stalled connection ends after 3000 ms as SendTimeout.
    if (sendsBody) {
        startTimer(sendTimer, limits.send);
    }
}

std::optional<HttpFailureKind> ReplyWatchdog::timedOut() const
{
    return state_->timedOut;
}

QString ReplyWatchdog::describeTimeout(const QString& what) const
{
    // Without an expired limit the text falls back to the receive limit; an unset limit prints as
    // 0.
    const HttpFailureKind kind = state_->timedOut.value_or(HttpFailureKind::ReceiveTimeout);
    const Timeout& limit = kind == HttpFailureKind::ConnectionTimeout ? limits_.connect
                           : kind == HttpFailureKind::SendTimeout     ? limits_.send
                                                                      : limits_.receive;
    return QStringLiteral("The %1 exceeded its %2 of %3 ms.")
        .arg(what, failureKindName(kind))
        .arg(limit ? limit->count() : 0);
}

}  // namespace sondrix::rest::http
