/*
 * Turns requests, replies and error texts into what the log may show, with three kinds of masking.
 * JSON members and form fields are masked by name, the request's secret values are searched for in
 * finished text, and storage credentials are found by pattern. requestDataForLog and
 * replyDataForLog combine these, and check for auth endpoints before they render any content. JSON
 * and form bodies are masked in a copy, so the exchange itself does not change.
 */
#include "client/log_redaction.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "rest/model.h"

namespace sondrix::client {

using rest::http::HttpResponse;
using rest::http::RequestOptions;

namespace {

const QString kMask = QString::fromLatin1(rest::kSecretMask);

QString scalarText(const rest::Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

bool isSecretName(const QString& name)
{
    // Parts of names count, in any letter case: "RefreshToken" and "secret_access_key" both match.
    const QString n = name.toLower();
    return n.contains(QLatin1String("password")) || n.contains(QLatin1String("secret")) ||
           n.contains(QLatin1String("token")) || n.contains(QLatin1String("access_key"));
}

// A secret name covers everything below it, as `secretParent` is passed down: {"token": {"id": 7,
// "old": null}} adds "7" to `out` and nothing for the null.
void collectSecrets(const rest::Json& json, bool secretParent, QStringList& out)
{
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it) {
            collectSecrets(it.value(), secretParent || isSecretName(QString::fromStdString(it.key())), out);
        }
    } else if (json.is_array()) {
        for (const auto& item : json) {
            collectSecrets(item, secretParent, out);
        }
    } else if (secretParent && !json.is_null()) {
        out << scalarText(json);
    }
}

QStringList secretValues(const RequestOptions& request)
{
    QStringList values;
    if (const auto* json = std::get_if<rest::Json>(&request.data)) {
        collectSecrets(*json, false, values);
    } else if (const auto* form = std::get_if<rest::http::FormFields>(&request.data)) {
        for (const auto& [key, value] : *form) {
            if (isSecretName(key)) {
                values << value;
            }
        }
    }
    for (const auto& [key, value] : request.queryParameters) {
        if (const auto* text = std::get_if<QString>(&value); text && isSecretName(key)) {
            values << *text;
        }
    }
    // Empty values must go: QString::replace with an empty search text would insert the mask
    // around every character.
    values.removeAll(QString());
    // Longer values first, so one that contains another is replaced whole.
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return values;
}

// Works in place, so callers pass a copy. A secret member loses its whole value, nested objects
// included, while a null stays visible.
void maskMembers(rest::Json& json)
{
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (isSecretName(QString::fromStdString(it.key())) && !it.value().is_null()) {
                it.value() = rest::kSecretMask;
            } else {
                maskMembers(it.value());
            }
        }
    } else if (json.is_array()) {
        for (auto& item : json) {
            maskMembers(item);
        }
    }
}

bool isAuthExchange(const RequestOptions& request)
{
    // A match in either form of the path is enough to hide the exchange.
    return isAuthEndpoint(request.uri().path()) || isAuthEndpoint(request.path);
}

const QString kAuthRedacted = QStringLiteral("<redacted: auth endpoint>");

}  // namespace

bool isAuthEndpoint(const QString& path)
{
    const QString p = path.toLower();
    return p.contains(QLatin1String("token")) || p.contains(QLatin1String("password")) ||
           p.contains(QLatin1String("login"));
}

QString redactSecrets(QString text, const RequestOptions& request)
{
    // The order of the list matters: with the secrets "pass" and "pass12", the text "pass12"
    // becomes "***", while the shorter one first would leave "***12".
    for (const QString& secret : secretValues(request)) {
        text.replace(secret, kMask);
    }
    return text;
}

QString redactStorageText(QString text)
{
    // Query values of signed links (S3 v2 and v4, GCS, Azure SAS, this system's own stand-in store).
    static const QRegularExpression query(
        QStringLiteral("((?:x-amz-|x-goog-)?(?:signature|credential|security-token)|awsaccesskeyid|googleaccessid|"
                       "sig)=[^&\\s\"'<>]*"),
        QRegularExpression::CaseInsensitiveOption);
    // Error elements that echo the request's credentials back.
    static const QRegularExpression element(
        QStringLiteral("<(AWSAccessKeyId|SignatureProvided|StringToSign|StringToSignBytes|CanonicalRequest|"
                       "CanonicalRequestBytes|AuthenticationErrorDetail|Credential)>[^<]*</\\1>"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(element, QStringLiteral("<\\1>") + kMask + QStringLiteral("</\\1>"));
    // The captured name stays, so the log shows which credential was there:
    // "X-Amz-Signature=ab12&part=2" becomes "X-Amz-Signature=***&part=2".
    text.replace(query, QStringLiteral("\\1=") + kMask);
    return text;
}

QString requestDataForLog(const RequestOptions& request)
{
    if (std::holds_alternative<std::monostate>(request.data)) {
        return QStringLiteral("null");
    }
    // Must stay ahead of the branches that show content; a request without a body has already
    // returned "null".
    if (isAuthExchange(request)) {
        return kAuthRedacted;
    }
    if (const auto* bytes = std::get_if<QByteArray>(&request.data)) {
        return QStringLiteral("<%1 bytes>").arg(bytes->size());
    }
    if (const auto* json = std::get_if<rest::Json>(&request.data)) {
        rest::Json masked = *json;
        maskMembers(masked);
        // A member with a harmless name can still hold a signed link, so the text is also masked
        // by pattern.
        return redactStorageText(QString::fromStdString(masked.dump()));
    }
    if (const auto* form = std::get_if<rest::http::FormFields>(&request.data)) {
        rest::http::FormFields masked = *form;
        for (auto& [key, value] : masked) {
            if (isSecretName(key)) {
                value = kMask;
            }
        }
        return QString::fromLatin1(rest::http::encodeForm(masked));
    }
    return redactSecrets(QString::fromUtf8(request.encodedBody()), request);
}

QString replyDataForLog(const HttpResponse& response)
{
    // The request decides for its reply, since a sign-in reply can carry new tokens that the
    // request's own values would not reveal.
    if (isAuthExchange(response.requestOptions)) {
        return kAuthRedacted;
    }
    if (!response.hasData()) {
        return QStringLiteral("null");
    }
    if (const auto* json = std::get_if<rest::Json>(&response.data)) {
        rest::Json masked = *json;
        maskMembers(masked);
        // Names alone do not cover a reply: {"error": "bad password abc"} has no secret member,
        // but redactSecrets masks "abc" if the request sent it as its password.
        return redactStorageText(redactSecrets(QString::fromStdString(masked.dump()), response.requestOptions));
    }
    return redactStorageText(redactSecrets(response.dataText(), response.requestOptions));
}

}  // namespace sondrix::client
