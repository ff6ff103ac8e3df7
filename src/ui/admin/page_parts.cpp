#include "ui/admin/page_parts.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/admin/admin_widgets.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::admin {

ListPageParts buildListPage(QWidget* page, const QString& addTooltip, std::initializer_list<const char*> headerTexts,
                            const std::vector<int>& widths, bool withSearch)
{
    ListPageParts parts{};
    QStringList headers;
    for (const char* text : headerTexts) {
        headers << QString::fromUtf8(text);
    }
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addStretch();
    auto* refresh = new QToolButton(page);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setToolTip(QStringLiteral("Refresh the list"));
    setAdminIcon(refresh, AdminIcon::refresh);
    setTextRole(refresh, TextRole::largeControl);
    top->addWidget(refresh);
    top->addSpacing(10);
    parts.refresh = refresh;
    if (withSearch) {
        auto* search = new QLineEdit(page);
        search->setObjectName(QStringLiteral("searchField"));
        search->setPlaceholderText(QStringLiteral("Search"));
        search->setMaximumWidth(300);
        search->setMinimumWidth(220);
        search->setStyleSheet(
            QStringLiteral("QLineEdit { border: 1px solid grey; border-radius: 16px; padding: 6px 12px; }"));
        top->addWidget(search);
        top->addSpacing(10);
        parts.search = search;
    }
    auto* add = new QToolButton(page);
    add->setObjectName(QStringLiteral("addButton"));
    add->setToolTip(addTooltip);
    setAdminIcon(add, AdminIcon::add);
    setTextRole(add, TextRole::largeControl);
    top->addWidget(add);
    parts.add = add;
    top->addStretch();
    layout->addLayout(top);
    parts.widths = widths;
    const QFontMetrics metrics(roleFont(page->font(), TextRole::strong));
    for (qsizetype i = 0; i < headers.size() && i < qsizetype(widths.size()); ++i) {
        parts.widths[std::size_t(i)] = std::max(widths[std::size_t(i)], metrics.horizontalAdvance(headers[i]) + 4);
    }
    layout->addWidget(new TableRow(headers, parts.widths, true, page));
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    parts.view = new LoadView(page);
    parts.view->setObjectName(QStringLiteral("listArea"));
    layout->addWidget(parts.view, 1);
    return parts;
}

}  // namespace sondrix::ui::admin
