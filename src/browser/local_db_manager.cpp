#include "browser/local_db_manager.h"

#include "core/folders.h"

namespace sondrix::browser {

namespace {
std::unique_ptr<LocalDbManager>& slot()
{
    static std::unique_ptr<LocalDbManager> instance;
    return instance;
}
}  // namespace

LocalDbManager::LocalDbManager(std::shared_ptr<localdb::QueryExecutor> executor) : TamselDb(std::move(executor)) {}

LocalDbManager& LocalDbManager::instance()
{
    auto& s = slot();
    if (!s) {
        const QString path = core::getSqlDir() + QLatin1Char('/') + QString::fromLatin1(TamselDb::fileName);
        s.reset(new LocalDbManager(localdb::openConnection(path)));
    }
    return *s;
}

bool LocalDbManager::hasInstance()
{
    return slot() != nullptr;
}

void LocalDbManager::resetForTests()
{
    slot().reset();
}

}  // namespace sondrix::browser
