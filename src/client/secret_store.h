#pragma once
// The protected credential store behind one small interface: the system keychain (through qtkeychain) in the
// application, an in-memory store in tests. Values are texts under the keys the token store names.
// THREADING: main thread only; the keychain jobs complete through the event loop.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace sondrix::client {

// Raised when no credential service answers (for example no Secret Service on a Linux desktop).
class SecretStoreUnavailable : public std::runtime_error {
public:
    explicit SecretStoreUnavailable(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// Any other failure of the credential store.
class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when the key is not stored.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a missing key is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The system keychain. The plaintext fallback of qtkeychain is switched off: without a credential service
// every call fails with SecretStoreUnavailable.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("com.tamsel.sondrix"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};

// For tests: a map in memory, with a switch that makes it behave as an absent credential service.
class InMemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> values;
    bool unavailable = false;
    // The next write of this key fails (once), to show that a half-written set is rolled back.
    std::optional<QString> failWriteOfKey;
    // Every removal fails while set, as a credential service that refuses to delete.
    bool failRemove = false;
};

}  // namespace sondrix::client
