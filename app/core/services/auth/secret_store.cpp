#include "services/auth/secret_store.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {
// Runs one keychain job to its end. QtKeychain starts jobs from the event loop and runs them
// one at a time in the order they were started, so writes and removals keep their order.
QCoro::Task<void> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a clear-text copy
    job->start();
    auto finished = qCoro(job, &QKeychain::Job::finished);
    co_await std::move(finished);
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    auto run = runJob(job.get());
    co_await std::move(run);
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw SecretStoreError(job->errorString().toStdString());
    }
    co_return job->textData();
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    auto run = runJob(job.get());
    co_await std::move(run);
    if (job->error() != QKeychain::NoError) {
        throw SecretStoreError(job->errorString().toStdString());
    }
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    auto run = runJob(job.get());
    co_await std::move(run);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw SecretStoreError(job->errorString().toStdString());
    }
}
