#include "app/desktop_identity.h"

#include <QApplication>
#include <QIcon>

namespace sondrix::app {

void identifyToDesktop()
{
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopFileName));
    // The bundled copy of the icon the install puts into the icon theme, so a program run from its build
    // folder shows it too.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icons/com.tamsel.sondrix.svg")));
}

}  // namespace sondrix::app
