/*
 * Makes the random verifier and the SHA-256 challenge derived from it.
 */
#include "client/oidc/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace sondrix::client::oidc {

QString randomUnreserved(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    // Leaves out the terminating zero: 67 bytes less 1 gives 66, so the index runs from 0 to 65.
    constexpr quint32 size = sizeof(alphabet) - 1;
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(size)]));
    }
    return out;
}

QString challengeFor(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    // The 32-byte digest becomes 43 characters once the single "=" is dropped.
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Pkce makePkce()
{
    Pkce pkce;
    pkce.verifier = randomUnreserved(64);
    pkce.challenge = challengeFor(pkce.verifier);
    return pkce;
}

}  // namespace sondrix::client::oidc
