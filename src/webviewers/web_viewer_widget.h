#pragma once
// A downloaded HTML or SVG file in an embedded web view. The file is untrusted: it runs with JavaScript on
// (HTML exports need it) inside its own off-the-record profile, whose request filter lets through only the
// page itself, served from memory through our own URL scheme; it opens no windows and reads no local files.
// Links never navigate inside the view: a link to a dataset page of the web front end becomes the
// application's own deep link, handed to the deep-link handler in process, and http, https and mailto links
// open outside; everything else is blocked. Only a link the user clicked leaves the page, one per click: a
// page that navigates by itself (script, form, meta refresh, frame) sends nothing out. WebRTC is off (the
// engine's switch and no peer-connection constructors), so no STUN packet or lookup leaves either.
// THREADING: main thread only.
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/file_db.h"

class QWebEngineProfile;
class QWebEngineView;

namespace sondrix::webviewers {

// The scheme that serves a view's page. registerWebViewerScheme() registers it (and asks for the shared
// OpenGL contexts the engine needs); call it before the application object exists.
inline constexpr char kPageScheme[] = "sondrix-page";
void registerWebViewerScheme();
// Adds the engine's command-line switches (WebRTC may send no UDP that bypasses a proxy, so none at all);
// call it before the first web view exists, the engine reads them once when it starts.
void setWebEngineSwitches();

// Where the view's links go. Unset handlers: deep links are logged as not launched, outside links go to the
// desktop's browser or mail program.
struct WebLinkHandlers {
    std::function<void(const QString& deepLink)> openDeepLink;
    // False when the link could not be opened.
    std::function<bool(const QUrl& url)> openExternal;
};
void setWebLinkHandlers(WebLinkHandlers handlers);
const WebLinkHandlers& webLinkHandlers();

enum class NavigationAction { allow, block, deepLink, openExternal };
struct NavigationDecision {
    NavigationAction action = NavigationAction::block;
    QString deepLink;
};
// What happens to a navigation the page starts. `frontEnd` is the web front end's base address; `ownPage`
// the address the view loaded its page from.
NavigationDecision decideNavigation(const QUrl& url, const QUrl& frontEnd, const QUrl& ownPage);
// "sondrix:/" and the path without its leading "/"; query and fragment dropped.
QString deepLinkFor(const QUrl& url);

namespace detail {

// Lets through the page's own address (and inline data) only.
class OwnPageOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit OwnPageOnlyInterceptor(QUrl ownPage, QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    int blockedCount() const { return blocked_; }

private:
    QUrl ownPage_;
    int blocked_ = 0;
};

// Serves the one page of a view from memory.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    PageSchemeHandler(QUrl ownPage, QByteArray content, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QUrl ownPage_;
    QByteArray content_;
};

class GuardedPage : public QWebEnginePage {
    Q_OBJECT
public:
    GuardedPage(QWebEngineProfile* profile, QUrl ownPage, QObject* parent);
    // A click or key press of the user on the view: allows one outside open shortly after.
    void noteUserInput();
    // Navigations to outside addresses the page started by itself and that were refused.
    int refusedCount() const { return refused_; }
    // The script that reports, from a world of its own, the link a real click or Return landed on.
    QString clickReportScript() const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceId) override;

private:
    struct Timed {
        QUrl url;
        QElapsedTimer since;
        bool fresh() const;
    };
    bool userInputFresh() const;
    void refuse(const QUrl& url);
    // Opens the link outside, once for the user's input.
    void leave(const QUrl& url);

    QUrl ownPage_;
    // Known only to the report script (the page's own scripts cannot read it), so the page cannot forge one.
    QString clickToken_;
    QElapsedTimer lastInput_;
    std::optional<Timed> clickedLink_;
    // Link navigations after the user's input that came before the report of a click (one of them may be
    // the clicked link's; a page can start others meanwhile).
    QList<Timed> waiting_;
    int refused_ = 0;
};

}  // namespace detail

class HtmlFileWebView : public QWidget {
    Q_OBJECT
public:
    explicit HtmlFileWebView(QString localPath, QWidget* parent = nullptr);
    ~HtmlFileWebView() override;

    bool isLoading() const { return loading_; }
    QWebEnginePage* page() const;
    QUrl ownPage() const { return ownPage_; }
    int blockedRequests() const;
    int refusedNavigations() const;
    // The widget that receives the user's clicks and keys (made by the engine once the page shows).
    QWidget* inputWidget() const;

signals:
    void pageFinished(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadContent();

    QString localPath_;
    QUrl ownPage_;
    bool loading_ = true;
    QWebEngineProfile* profile_;
    detail::OwnPageOnlyInterceptor* interceptor_;
    QWebEngineView* view_;
    detail::GuardedPage* page_;
    QWidget* progress_;
};

// The web view of the viewer dispatch.
QWidget* makeHtmlFileWebView(const QString& localPath, std::shared_ptr<browser::FileDB> file,
                             browser::DatasetDBPtr dataset, QWidget* parent);

}  // namespace sondrix::webviewers
