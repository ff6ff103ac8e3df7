#pragma once
// Proof key for code exchange, method S256: a random verifier and its challenge,
// base64url(SHA-256(verifier)) without padding.
// THREADING: pure functions.
#include <QString>

namespace sondrix::client::oidc {

struct Pkce {
    QString verifier;
    QString challenge;
};

// A random text of `length` unreserved characters (A-Z a-z 0-9 "-._~"), from the system's random source.
QString randomUnreserved(int length);
QString challengeFor(const QString& verifier);
// A fresh verifier of 64 characters and its challenge.
Pkce makePkce();

}  // namespace sondrix::client::oidc
