/*
 * Turns failures of server calls into AppException subclasses and into text for the user.
 * runApiAction awaits an action and catches what it throws; an HttpFailure goes to mapHttpError,
 * which asks extractErrorDetail for the server's own wording, redacts it and picks the class by
 * status. runApiActionOrNotify adds the callback on top. The functions share no state, so each
 * call depends only on its arguments.
 */
#include "client/app_exception.h"

#include <algorithm>

#include "client/log_redaction.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "rest/model.h"

namespace sondrix::client {

using rest::http::HttpFailure;
using rest::http::HttpFailureKind;
using rest::http::HttpResponse;

// The parameters run computed, then expected, while the text names expected first; all three are
// strings, so swapped arguments still compile.
ChecksumException::ChecksumException(const QString& computed, const QString& expected, const QString& fileName)
    : AppException(QStringLiteral("MD5 checksum mismatch for downloaded file (") + fileName +
                   QStringLiteral("): expected ") + expected + QStringLiteral(", got ") + computed)
{
}

namespace {

// A custom message replaces the whole text, even when a status code is given. Without one, "a.bin"
// and 404 give "S3 download failed with status code: 404 for file: a.bin".
QString s3Message(const QString& fileName, std::optional<int> statusCode, std::optional<QString> customMessage)
{
    if (customMessage) {
        return *customMessage;
    }
    QString text = QStringLiteral("S3 download failed");
    if (statusCode) {
        text += QStringLiteral(" with status code: ") + QString::number(*statusCode);
    }
    return text + QStringLiteral(" for file: ") + fileName;
}

QString jsonText(const rest::Json& value)
{
    // dump() would wrap a string in quotes and escape it, so strings are taken out directly and
    // other values keep their JSON form.
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

std::optional<rest::Json> replyJson(const HttpResponse& response)
{
    if (const auto* json = std::get_if<rest::Json>(&response.data)) {
        return *json;
    }
    QByteArray bytes;
    if (const auto* text = std::get_if<QString>(&response.data)) {
        bytes = text->toUtf8();
    } else if (const auto* raw = std::get_if<QByteArray>(&response.data)) {
        bytes = *raw;
    } else {
        return std::nullopt;
    }
    // The final false makes bad JSON, including an empty body, come back as a discarded value
    // instead of an exception.
    auto parsed = rest::Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

// One item of a list-shaped "detail"; none when its shape is outside the documented one.
std::optional<QString> detailItemText(const rest::Json& item)
{
    if (!item.is_object()) {
        return jsonText(item);
    }
    QStringList loc;
    if (const auto it = item.find("loc"); it != item.end() && !it->is_null()) {
        if (!it->is_array()) {
            return std::nullopt;
        }
        for (const auto& part : *it) {
            const QString text = jsonText(part);
            // The "body" part is dropped, so ["body", "items", 0, "name"] becomes "items.0.name".
            if (part.is_string() && text == QLatin1String("body")) {
                continue;
            }
            loc.append(text);
        }
    }
    QString msg;
    if (const auto it = item.find("msg"); it != item.end() && !it->is_null()) {
        msg = jsonText(*it);
    }
    // With neither loc nor msg the result is an empty string, which the caller skips; that differs
    // from none, which makes it give up on the whole list.
    const QString path = loc.join(QLatin1Char('.'));
    return path.isEmpty() ? msg : path + QStringLiteral(": ") + msg;
}

}  // namespace

S3DownloadException::S3DownloadException(const QString& fileName, std::optional<int> statusCode,
                                         std::optional<QString> customMessage)
    : AppException(s3Message(fileName, statusCode, std::move(customMessage)))
{
}

std::optional<QString> extractErrorDetail(const std::optional<HttpResponse>& response)
{
    if (!response) {
        return std::nullopt;
    }
    const auto body = replyJson(*response);
    if (!body || !body->is_object()) {
        return std::nullopt;
    }
    const auto it = body->find("detail");
    if (it == body->end() || it->is_null()) {
        return std::nullopt;
    }
    // Refers into `body`, which lives until the function returns.
    const rest::Json& detail = *it;
    if (detail.is_string()) {
        return jsonText(detail);
    }
    if (detail.is_array()) {
        QStringList lines;
        bool wellFormed = true;
        for (const auto& item : detail) {
            const auto text = detailItemText(item);
            if (!text) {
                // One malformed item discards the lines gathered so far too.
                wellFormed = false;
                break;
            }
            if (!text->isEmpty()) {
                lines.append(*text);
            }
        }
        // A malformed item falls back to the text form of the whole detail, so the user still reads something.
        if (wellFormed && !lines.isEmpty()) {
            return lines.join(QLatin1Char('\n'));
        }
    }
    // Also reached by objects, numbers and lists that gave no lines: {"code": 7} is shown as
    // {"code":7}, an empty list as [].
    return jsonText(detail);
}

std::shared_ptr<AppException> mapHttpError(const HttpFailure& failure, const QString& action)
{
    // Decided before the response is looked at, so a network failure gets the fixed text whatever
    // else it carries.
    if (rest::http::isNetworkFailure(failure.kind())) {
        return std::make_shared<NetworkException>(
            QStringLiteral("Network connection error. Please check your internet connection and try again."));
    }
    auto detail = extractErrorDetail(failure.response());
    // Redaction comes ahead of the status branches, so whichever class is chosen carries the
    // cleaned detail.
    if (detail) {
        detail = redactSecrets(*detail, failure.requestOptions());
    }
    // 0 stands for no response; it matches none of the branches below and ends as a
    // ServerException.
    const int status = failure.response() ? failure.response()->statusCode : 0;
    if (status == 400 || status == 409 || status == 422) {
        return std::make_shared<RequestException>(
            detail.value_or(QStringLiteral("Could not ") + action + QStringLiteral(". Please check your input.")));
    }
    if (status == 401) {
        return std::make_shared<AuthenticationException>(detail.value_or(QStringLiteral("Authentication required.")));
    }
    if (status == 403) {
        return std::make_shared<ForbiddenException>(detail.value_or(QStringLiteral("Access denied.")));
    }
    // A null message becomes the word "null", while an empty one stays empty. It is used only
    // without a detail: action "load files" and message "Bad gateway" give "Could not load files:
    // Bad gateway".
    const QString message = failure.message().isNull() ? QStringLiteral("null")
                                                       : redactSecrets(failure.message(), failure.requestOptions());
    return std::make_shared<ServerException>(
        detail.value_or(QStringLiteral("Could not ") + action + QStringLiteral(": ") + message));
}

void throwMappedHttpError(const HttpFailure& failure, const QString& action)
{
    // The virtual raise() throws a copy of the concrete class, so handlers for ForbiddenException
    // and its siblings match, and the copy outlives the shared pointer.
    mapHttpError(failure, action)->raise();
}

// Both parameters are taken by value so that the coroutine keeps its own copies while it is
// suspended.
QCoro::Task<std::optional<QString>> runApiAction(ApiAction action, QString name)
{
    try {
        co_await action();
        co_return std::nullopt;
    } catch (const AppException& e) {
        // The log gets the class name through toString(), the caller only the message.
        core::logger().error(QStringLiteral("Failed to ") + name, e.toString(), core::StackTrace::capture());
        co_return e.message();
    } catch (const HttpFailure& f) {
        // The failure brings its own stack trace; the other two handlers capture one here, at the
        // catch.
        core::logger().error(QStringLiteral("Failed to ") + name,
                             rest::http::describeException(std::current_exception()), f.stackTrace());
        co_return mapHttpError(f, name)->message();
    } catch (...) {
        // Anything else, such as a std::runtime_error, is described only in the log, and the user
        // gets a general sentence.
        core::logger().error(QStringLiteral("Failed to ") + name,
                             rest::http::describeException(std::current_exception()), core::StackTrace::capture());
        co_return QStringLiteral("An unexpected error occurred.");
    }
}

QCoro::Task<bool> runApiActionOrNotify(QPointer<QObject> context, ApiAction action, QString name,
                                       std::function<void(const QString&)> notify)
{
    // `name` is copied, not moved, because the notification below still needs it.
    const auto message = co_await runApiAction(std::move(action), name);
    if (!message) {
        co_return true;
    }
    // Checked after the await because `context` may be destroyed while the action runs. The result
    // is false even if nobody was notified.
    if (context && notify) {
        notify(QStringLiteral("Could not ") + name + QStringLiteral(". ") + *message);
    }
    co_return false;
}

}  // namespace sondrix::client
