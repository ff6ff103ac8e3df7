#pragma once
// The home page's body and title bar: one icon per page in the window bar (the selected one underlined),
// then the extra actions; the body shows the selected page and keeps every page it was given alive.
// THREADING: main thread only (a widget).
#include <vector>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "ui/home/sondrix_pages.h"

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace sondrix::ui {

class PageSelectorWidget : public QWidget {
    Q_OBJECT
public:
    // The window bar's menu acts through `services`.
    PageSelectorWidget(const AppServices& services, std::vector<Page> pages, QList<QWidget*> actions,
                       QWidget* parent = nullptr);

    // Replaces the pages and rebuilds; the selected position stays.
    void setPages(std::vector<Page> pages);
    const std::vector<Page>& pages() const { return pages_; }
    int selected() const { return selected_; }
    // The view on screen; null when the position is past the end of the list.
    QWidget* currentView() const;
    const QList<QToolButton*>& pageIcons() const { return icons_; }
    QWidget* titleBar() const { return bar_; }

    void onIconTapped(int position);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    AppServices services_;
    QToolButton* buildIcon(const Page& page, int position);
    void markSelected(QToolButton* icon) const;

    std::vector<Page> pages_;
    QList<QPointer<QWidget>> actions_;
    int selected_ = 0;
    QVBoxLayout* layout_;
    QPointer<QWidget> bar_;
    QList<QToolButton*> icons_;
    QStackedWidget* body_;
    QWidget* empty_;
};

}  // namespace sondrix::ui
