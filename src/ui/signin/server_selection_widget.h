#pragma once
// The page of "/server_selection". Still a placeholder page.
// THREADING: main thread only (a widget).
#include "ui/signin/placeholder_page.h"

namespace sondrix::ui {

class ServerSelectionWidget : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ServerSelectionWidget(QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("ServerSelectionWidget"), QStringLiteral("Server selection"), parent)
    {
    }
};

}  // namespace sondrix::ui
