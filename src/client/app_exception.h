#pragma once
// The one family of errors that reaches the screens, each with a message that can be shown unchanged, and the
// mapping of HTTP failures onto it.
// THREADING: plain values and free functions; the wrappers run on the main thread.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include "client/log_redaction.h"
#include "rest/http/http_types.h"

namespace sondrix::client {

class AppException : public std::exception {
public:
    explicit AppException(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    // "<ClassName>: <message>"
    virtual QString toString() const = 0;
    // Throws this exception as its own class.
    [[noreturn]] virtual void raise() const = 0;
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

#define SONDRIX_APP_EXCEPTION(Name)                                                          \
    class Name : public AppException {                                                       \
    public:                                                                                  \
        explicit Name(QString message) : AppException(std::move(message)) {}                 \
        QString toString() const override { return QStringLiteral(#Name ": ") + message(); } \
        [[noreturn]] void raise() const override { throw *this; }                            \
    };

SONDRIX_APP_EXCEPTION(RequestException)
SONDRIX_APP_EXCEPTION(ServerException)
SONDRIX_APP_EXCEPTION(NetworkException)
SONDRIX_APP_EXCEPTION(ForbiddenException)
SONDRIX_APP_EXCEPTION(AuthenticationException)
SONDRIX_APP_EXCEPTION(RemoteFileStatusException)
#undef SONDRIX_APP_EXCEPTION

class ChecksumException : public AppException {
public:
    ChecksumException(const QString& computed, const QString& expected, const QString& fileName);
    QString toString() const override { return QStringLiteral("ChecksumException: ") + message(); }
    [[noreturn]] void raise() const override { throw *this; }
};

class S3DownloadException : public AppException {
public:
    explicit S3DownloadException(const QString& fileName, std::optional<int> statusCode = std::nullopt,
                                 std::optional<QString> customMessage = std::nullopt);
    QString toString() const override { return QStringLiteral("S3DownloadException: ") + message(); }
    [[noreturn]] void raise() const override { throw *this; }
};

// The member of the family for a failed server operation; `action` completes "Could not ...".
// Returned by value inside a shared pointer so callers can rethrow it as its own class.
std::shared_ptr<AppException> mapHttpError(const rest::http::HttpFailure& failure, const QString& action);
// Throws the mapped member of the family.
void throwMappedHttpError(const rest::http::HttpFailure& failure, const QString& action);

// The readable detail of a server error body, or none. Never throws: a body outside the documented shapes
// falls back to the text form of its "detail".
std::optional<QString> extractErrorDetail(const std::optional<rest::http::HttpResponse>& response);

using ApiAction = std::function<QCoro::Task<>()>;

// Runs the action; none on success, otherwise the message to show (the failure is logged as "Failed to <name>").
QCoro::Task<std::optional<QString>> runApiAction(ApiAction action, QString name);

// Shows "Could not <name>. <message>" through `notify` while `context` still exists; true on success.
QCoro::Task<bool> runApiActionOrNotify(QPointer<QObject> context, ApiAction action, QString name,
                                       std::function<void(const QString&)> notify);

}  // namespace sondrix::client
