/*
 * Builds and sends the request of an operation, and turns failures of the path check, the body
 * encoding and the reply decoding into HttpFailure. An operation fills its path with fillPath,
 * then hands an OperationCall to send, which composes the options, checks the path, encodes the
 * body and fetches. decodingFailed serves the other end, when decode cannot read a reply.
 */
#include "rest/api/operation.h"

#include <QUrl>

#include "rest/auth/auth_interceptors.h"

namespace sondrix::rest::api {

QString encodePathSegment(const QString& value)
{
    // toPercentEncoding leaves dots alone, so a value of dots only is written out here: ".."
    // becomes "%2E%2E". An empty value also has as many dots as characters, hence the first test.
    if (!value.isEmpty() && value.count(QLatin1Char('.')) == value.size()) {
        return QStringLiteral("%2E").repeated(value.size());
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString fillPath(const QString& pathTemplate, std::initializer_list<std::pair<QString, QString>> values)
{
    QString path = pathTemplate;
    for (const auto& [name, value] : values) {
        // Braces in a value are encoded as %7B and %7D, so a value filled in earlier cannot be
        // taken for a later placeholder. A name that the template lacks changes nothing.
        path.replace(QLatin1Char('{') + name + QLatin1Char('}'), encodePathSegment(value));
    }
    return path;
}

namespace detail {

namespace {
bool hasDotSegment(const QString& path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        // Decoding follows the split, so "a%2F.." stays one segment and passes, while "%2E%2E" is
        // caught.
        const QString decoded = QUrl::fromPercentEncoding(segment.toLatin1());
        if (decoded == QLatin1String(".") || decoded == QLatin1String("..")) {
            return true;
        }
    }
    return false;
}
}  // namespace

QCoro::Task<http::HttpResponse> send(http::HttpClient* client, OperationCall call)
{
    http::RequestOptions options = client->compose(call.method, call.path);
    options.extra.insert(QStringLiteral("secure"), call.secured ? auth::oauth2PasswordBearer() : QVariantList());
    options.queryParameters = std::move(call.query);
    options.contentType = call.contentType;
    if (hasDotSegment(call.path)) {
        // URL normalisation would resolve it and send the request to another resource.
        throw http::HttpFailure(http::HttpFailureKind::Unknown, options,
                                QStringLiteral("A path parameter may not be \".\" or \"..\": ") + call.path,
                                std::nullopt,
                                std::make_exception_ptr(ArgumentError(QStringLiteral("path"), call.path)));
    }
    // Reached only after the path check, so a rejected path never runs the encoder.
    if (call.body) {
        try {
            options.data = call.body();
        } catch (...) {
            const std::exception_ptr cause = std::current_exception();
            throw http::HttpFailure(
                http::HttpFailureKind::Unknown, options,
                QStringLiteral("The request body could not be encoded: ") + http::describeException(cause),
                std::nullopt, cause);
        }
    }
    co_return co_await client->fetch(std::move(options));
}

void decodingFailed(const http::HttpResponse& raw)
{
    // Must run inside a catch handler, as in decode; elsewhere current_exception gives a null
    // pointer.
    const std::exception_ptr cause = std::current_exception();
    throw http::HttpFailure(http::HttpFailureKind::Unknown, raw.requestOptions,
                            QStringLiteral("The reply body could not be decoded: ") + http::describeException(cause),
                            raw, cause);
}

}  // namespace detail

}  // namespace sondrix::rest::api
