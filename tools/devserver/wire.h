#pragma once
// The JSON bodies the server sends, written key by key in the order the client's models declare, with
// date-times as ISO-8601 text in UTC. Written straight from the server's records, so they check the
// client's models independently.
// THREADING: pure functions.
#include <optional>

#include "devserver/http_message.h"
#include "devserver/server_state.h"

namespace sondrix::devserver::wire {

// YYYY-MM-DDTHH:MM:SS.mmmZ, with three more digits when the microseconds are not zero.
std::string isoTime(Micros t);
// Reads ISO-8601 text (date, or date and time with "T" or a blank, optional seconds, fraction and zone);
// without a zone it is taken as UTC. Empty when it does not parse.
std::optional<Micros> parseIsoTime(const QString& text);
// The calendar date "YYYY-MM-DD" of the instant shifted by `offsetSeconds`.
std::string isoDate(Micros t, int offsetSeconds);

Json text(const std::optional<QString>& value);  // null when absent
Json textList(const QStringList& values);

Json userReadV3(const User& user);
Json userRead(const User& user);
Json userGroupRead(const Group& group);
Json schemaReadV3(const Schema& schema);
Json schemaRead(const Schema& schema);  // the older form inside v2 scopes
Json resourceRead(const ServerState& state, const Resource& resource, bool canManage);
Json bucketRead(const ServerState& state, const Bucket& bucket, bool canManage);
Json bucketInfo(const ServerState& state, const QString& bucketUuid);
Json scopeRead(const ServerState& state, const Scope& scope);
Json scopeReadWithUsers(const ServerState& state, const Scope& scope);
// `include` names the included parts ("schemas", "users", "usergroups", "members"); none: no "included".
Json scopeReadV3(const ServerState& state, const Scope& scope, const QStringList& include);
Json fileRead(const FileVersion& file, const QString& downloadLink, std::optional<double> linkValidity);
Json apiTokenRead(const ApiToken& token);
Json userLogRead(const ServerState& state, const LogDeposit& deposit, const QString& downloadLink,
                 std::optional<double> linkValidity);

}  // namespace sondrix::devserver::wire

#include <functional>

namespace sondrix::devserver::wire {
Json datasetRead(const ServerState& state, const Dataset& dataset,
                 const std::function<Json(const FileVersion&)>& fileJson);
}  // namespace sondrix::devserver::wire
