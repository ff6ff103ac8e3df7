#pragma once
// The pages of the home page whose screens are not built yet; each shows its own name.
// THREADING: main thread only (widgets).
#include "ui/signin/placeholder_page.h"

namespace sondrix::ui {

#define SONDRIX_PLACEHOLDER_PAGE(Name, Title)                                                               \
    class Name : public PlaceholderPage {                                                                   \
    public:                                                                                                 \
        explicit Name(QWidget* parent = nullptr) : PlaceholderPage(QStringLiteral(#Name), Title, parent) {} \
    };

SONDRIX_PLACEHOLDER_PAGE(LogsWidget, QStringLiteral("Logs"))
#undef SONDRIX_PLACEHOLDER_PAGE

}  // namespace sondrix::ui
