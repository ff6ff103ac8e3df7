#pragma once
// The dialog that reports a failed sign-in, titled by the kind of the failure, and the console lines of
// the sign-in screens.
// THREADING: main thread only (widgets).
#include <exception>
#include <utility>

#include <QString>

#include "ui/widgets/console_line.h"

class QWidget;

namespace sondrix::ui {

class AuthDialogs {
public:
    // Title and text for a failure: the message of a server-side failure, a fixed text for any other.
    static std::pair<QString, QString> authenticationErrorContent(const std::exception& error);
    // Opens the dialog over `context`; nothing when the view is gone or no longer shown.
    static void showAuthenticationError(QWidget* context, const std::exception& error);
};

// The class name of an exception as the console line shows it ("AuthenticationException", ...).
QString exceptionKind(const std::exception& error);

}  // namespace sondrix::ui
