#pragma once
// The three time limits of one reply, which Qt does not keep for us: connect (until the request is on its
// way), send (until its body is written) and receive (the longest quiet gap while the answer arrives).
// Qt's own transfer time-out is a single limit over the whole exchange and would also end an answer that
// pauses and goes on, so callers switch it off and use this instead. The first limit passed aborts the reply
// and is remembered.
// THREADING: the thread of the reply.
#include <memory>
#include <optional>

#include <QNetworkReply>
#include <QString>

#include "rest/http/http_types.h"

namespace sondrix::rest::http {

// The failure kind of a reply that Qt's network layer ended with `error`: the connection-level errors are a
// ConnectionError, a cancel a Cancel, Qt's own time-outs a ConnectionTimeout, anything else Unknown.
HttpFailureKind kindOfNetworkError(QNetworkReply::NetworkError error);

struct ReplyTimeouts {
    Timeout connect;
    Timeout send;
    Timeout receive;
};

class ReplyWatchdog {
public:
    // Arms the timers on `reply` (they die with it); the send limit only when a body goes out.
    ReplyWatchdog(QNetworkReply* reply, ReplyTimeouts limits, bool sendsBody);

    // The limit that ended the reply, if one did.
    std::optional<HttpFailureKind> timedOut() const;
    // "The <what> exceeded its <kind> of <ms> ms." for the limit that ended it.
    QString describeTimeout(const QString& what) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    ReplyTimeouts limits_;
};

}  // namespace sondrix::rest::http
