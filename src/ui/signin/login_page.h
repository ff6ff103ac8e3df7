#pragma once
// The page of "/login". Still a placeholder page.
// THREADING: main thread only (a widget).
#include "ui/signin/placeholder_page.h"

namespace sondrix::ui {

class LoginPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("LoginPage"), QStringLiteral("Sign in"), parent)
    {
    }
};

}  // namespace sondrix::ui
