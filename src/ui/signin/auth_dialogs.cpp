/*
 * Turns a caught exception into a warning box or into a short name for its kind.
 * showAuthenticationError takes the title and text from authenticationErrorContent, which needs no
 * widget; exceptionKind works apart from both.
 */
#include "ui/signin/auth_dialogs.h"

#include <QMessageBox>
#include <QWidget>

#include "client/app_exception.h"

namespace sondrix::ui {

std::pair<QString, QString> AuthDialogs::authenticationErrorContent(const std::exception& error)
{
    using namespace client;
    // The first cast that fits decides, so a type derived from another one tested here must come
    // before it.
    if (const auto* e = dynamic_cast<const RequestException*>(&error)) {
        return {QStringLiteral("Invalid Request"), e->message()};
    }
    if (const auto* e = dynamic_cast<const ServerException*>(&error)) {
        return {QStringLiteral("Server Error"), e->message()};
    }
    if (const auto* e = dynamic_cast<const NetworkException*>(&error)) {
        return {QStringLiteral("Network Error"), e->message()};
    }
    if (const auto* e = dynamic_cast<const ForbiddenException*>(&error)) {
        return {QStringLiteral("Access Denied"), e->message()};
    }
    if (const auto* e = dynamic_cast<const AuthenticationException*>(&error)) {
        return {QStringLiteral("Authentication Error"), e->message()};
    }
    return {QStringLiteral("Error"),
            QStringLiteral("An unexpected error occurred. Please try again or contact your administrator.")};
}

void AuthDialogs::showAuthenticationError(QWidget* context, const std::exception& error)
{
    // Without a visible parent the error is dropped and no box appears.
    if (!context || !context->isVisible()) {
        return;
    }
    const auto [title, text] = authenticationErrorContent(error);
    auto* box = new QMessageBox(context);
    box->setObjectName(QStringLiteral("authenticationErrorDialog"));
    // open returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    // Markup in the message is shown as typed, not rendered.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->open();
}

QString exceptionKind(const std::exception& error)
{
    if (const auto* app = dynamic_cast<const client::AppException*>(&error)) {
        const QString text = app->toString();
        // Text "A: b" gives "A"; without a colon indexOf returns -1 and left then keeps the whole
        // text.
        return text.left(text.indexOf(QLatin1Char(':')));
    }
    return QStringLiteral("Exception");
}

}  // namespace sondrix::ui
