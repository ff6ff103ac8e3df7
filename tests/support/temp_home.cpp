#include "support/temp_home.h"

#include "core/home_bound.h"

namespace sondrix::testing {

// What the previous HOME made is forgotten while that HOME is still set (a service that writes on its way
// out writes there), and nothing runs between that and the change of HOME.
TempHome::TempHome()
{
    core::home_bound::forgetAll();
    hadHome_ = qEnvironmentVariableIsSet("HOME");
    previousHome_ = qgetenv("HOME");
    qputenv("HOME", dir_.path().toLocal8Bit());
}

TempHome::~TempHome()
{
    core::home_bound::forgetAll();
    if (hadHome_) {
        qputenv("HOME", previousHome_);
    } else {
        qunsetenv("HOME");
    }
}

QString TempHome::basePath() const
{
    return dir_.path() + QStringLiteral("/Library/Containers/com.tamsel.sondrix/Data/tamsel");
}

void restartServices()
{
    core::home_bound::forgetAll();
}

}  // namespace sondrix::testing
