#include "support/temp_home.h"

#include "core/folders.h"

namespace sondrix::testing {

TempHome::TempHome()
{
    hadHome_ = qEnvironmentVariableIsSet("HOME");
    previousHome_ = qgetenv("HOME");
    qputenv("HOME", dir_.path().toLocal8Bit());
    core::folders_detail::resetForTests();
}

TempHome::~TempHome()
{
    if (hadHome_) {
        qputenv("HOME", previousHome_);
    } else {
        qunsetenv("HOME");
    }
    core::folders_detail::resetForTests();
}

QString TempHome::basePath() const
{
    return dir_.path() + QStringLiteral("/Library/Containers/com.tamsel.sondrix/Data/tamsel");
}

}  // namespace sondrix::testing
