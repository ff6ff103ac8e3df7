/*
 * Builds the widget skeletons shared by the admin list pages and dialogs, and hands the pieces
 * back to the caller. A list page gets its tool row, header and empty list area here, along with
 * the column widths its rows need to line up with the header; connecting those parts is left to
 * the page. The dialog helper does connect its buttons, to the callbacks it is given. The widgets
 * are created under the page or dialog passed in, so Qt frees them with it and the returned
 * pointers own nothing.
 */
#include "ui/admin/page_parts.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/admin/admin_widgets.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::admin {

namespace {

QToolButton* largeToolButton(QWidget* page, const QString& name, const QString& tooltip, AdminIcon icon)
{
    auto* button = new QToolButton(page);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    setAdminIcon(button, icon);
    setTextRole(button, TextRole::largeControl);
    return button;
}

QLineEdit* searchField(QWidget* page)
{
    auto* search = new QLineEdit(page);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setMaximumWidth(300);
    search->setMinimumWidth(220);
    search->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid grey; border-radius: 16px; padding: 6px 12px; }"));
    return search;
}

}  // namespace

ListPageParts buildListPage(QWidget* page, const QString& addTooltip, std::initializer_list<const char*> headerTexts,
                            const std::vector<int>& widths, bool withSearch)
{
    // Value-initialised, so `search` stays null when the page asks for no search field.
    ListPageParts parts{};
    QStringList headers;
    for (const char* text : headerTexts) {
        headers << QString::fromUtf8(text);
    }
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    // This stretch and the matching one after the add button share the spare width equally, which
    // centres the controls.
    top->addStretch();
    QToolButton* refresh =
        largeToolButton(page, QStringLiteral("refreshButton"), QStringLiteral("Refresh the list"), AdminIcon::refresh);
    top->addWidget(refresh);
    top->addSpacing(10);
    parts.refresh = refresh;
    if (withSearch) {
        QLineEdit* search = searchField(page);
        top->addWidget(search);
        top->addSpacing(10);
        parts.search = search;
    }
    QToolButton* add = largeToolButton(page, QStringLiteral("addButton"), addTooltip, AdminIcon::add);
    top->addWidget(add);
    parts.add = add;
    top->addStretch();
    layout->addLayout(top);
    parts.widths = widths;
    const QFontMetrics metrics(roleFont(page->font(), TextRole::strong));
    // Measured in the bold header font: a column of width 50 whose header is 61 pixels wide
    // becomes 65. The loop ends at the shorter of the two lists, so a width without a header keeps
    // its value.
    for (qsizetype i = 0; i < headers.size() && i < qsizetype(widths.size()); ++i) {
        parts.widths[std::size_t(i)] = std::max(widths[std::size_t(i)], metrics.horizontalAdvance(headers[i]) + 4);
    }
    layout->addWidget(new TableRow(headers, parts.widths, true, page));
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    parts.view = new LoadView(page);
    parts.view->setObjectName(QStringLiteral("listArea"));
    // Only the list area has a stretch factor, so it takes the height left over by the rows above.
    layout->addWidget(parts.view, 1);
    return parts;
}

DialogButtons addDialogButtons(QBoxLayout* outer, QDialog* dialog, const QString& deleteText, int gap,
                               const std::function<void()>& onDelete, const std::function<void()>& onSubmit)
{
    DialogButtons out{nullptr, nullptr};
    auto* row = new QHBoxLayout;
    // With no delete text `onDelete` is never connected, so the caller may pass an empty function.
    if (!deleteText.isEmpty()) {
        out.remove = new QPushButton(deleteText, dialog);
        out.remove->setObjectName(QStringLiteral("deleteButton"));
        out.remove->setFlat(true);
        out.remove->setStyleSheet(colorRule(ColorRole::error));
        QObject::connect(out.remove, &QPushButton::clicked, dialog, onDelete);
        row->addWidget(out.remove);
    }
    // Pushes "Close" and "Submit" to the right edge, whether or not a delete button precedes them.
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    if (gap > 0) {
        row->addSpacing(gap);
    }
    out.submit = new QPushButton(QStringLiteral("Submit"), dialog);
    out.submit->setObjectName(QStringLiteral("submitButton"));
    QObject::connect(out.submit, &QPushButton::clicked, dialog, onSubmit);
    row->addWidget(out.submit);
    outer->addLayout(row);
    return out;
}

}  // namespace sondrix::ui::admin
