/*
 * Keeps secrets in the system keychain or in a map. Each keychain method sets up one job with the
 * plaintext fallback off and passes it to finish(), which waits for it and turns its error code
 * into an exception. The in-memory store throws the same exception types under control of its
 * public switches.
 */
#include "client/secret_store.h"

#include <qt6keychain/keychain.h>
#include <QCoro/QCoroSignal>

namespace sondrix::client {

namespace {

// Runs a started keychain job to its end; the job deletes itself afterwards.
QCoro::Task<> finish(QKeychain::Job* job)
{
    // With automatic deletion the job could be gone before its result is read below and in read().
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto error = job->error();
    const QString text = job->errorString();
    // Deletion waits for the event loop, so read() can still query the job, provided it does so
    // directly after finish() returns.
    job->deleteLater();
    switch (error) {
        case QKeychain::NoError:
        // A missing entry counts as success: remove() then accepts an absent key, and read() tells
        // the case apart by asking the job again.
        case QKeychain::EntryNotFound:
            co_return;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied:
        // What an unreachable session bus gives (no credential service running): the store cannot
        // be used at all, which callers treat like a missing backend.
        case QKeychain::OtherError:
            throw SecretStoreUnavailable(text);
        default:
            throw SecretStoreError(text);
    }
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await finish(job);
    // finish() has thrown for other errors, so past this check the job holds a stored text, which
    // may be empty.
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    co_return job->textData();
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_await finish(job);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await finish(job);
}

QCoro::Task<std::optional<QString>> InMemorySecretStore::read(QString key)
{
    if (unavailable) {
        throw SecretStoreUnavailable(QStringLiteral("no credential service"));
    }
    const auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> InMemorySecretStore::write(QString key, QString value)
{
    if (unavailable) {
        throw SecretStoreUnavailable(QStringLiteral("no credential service"));
    }
    if (failWriteOfKey && *failWriteOfKey == key) {
        // Cleared before the throw, so a retry with the same key succeeds.
        failWriteOfKey.reset();
        throw SecretStoreError(QStringLiteral("write failed"));
    }
    values.insert(key, value);
    co_return;
}

QCoro::Task<> InMemorySecretStore::remove(QString key)
{
    if (unavailable) {
        throw SecretStoreUnavailable(QStringLiteral("no credential service"));
    }
    if (failRemove) {
        throw SecretStoreError(QStringLiteral("remove failed"));
    }
    values.remove(key);
    // Makes this function a coroutine, so the exceptions above reach the caller through the task.
    co_return;
}

}  // namespace sondrix::client
