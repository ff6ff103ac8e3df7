#include "webviewers/web_viewer_widget.h"

#include <iostream>

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include "core/app_logger.h"
#include "core/globals.h"
#include "ui/widgets/delayed_widget.h"

namespace sondrix::webviewers {

namespace {

WebLinkHandlers& handlers()
{
    static WebLinkHandlers h;
    return h;
}

// How long after the user's click or key press the page's link may still open outside.
constexpr qint64 kUserInputValidMs = 2000;
// Link navigations kept while the report of the click is on its way (a timer loop would pile them up).
constexpr qsizetype kMaxWaitingNavigations = 16;

// Removes the peer-connection constructors before the page's own scripts run, in every frame.
constexpr char kNoPeerConnectionScript[] = "delete window.RTCPeerConnection; delete window.webkitRTCPeerConnection;";

bool isOutsideLink(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

void openDeepLink(const QUrl& url)
{
    try {
        const QString link = deepLinkFor(url);
        if (!handlers().openDeepLink) {
            core::logger().warning(QStringLiteral("Could not launch custom scheme: ") + link);
            return;
        }
        handlers().openDeepLink(link);
    } catch (const std::exception& e) {
        core::logger().error(QStringLiteral("Error launching Sondrix deep link: ") + QString::fromUtf8(e.what()));
    }
}

void openInBrowser(const QUrl& url)
{
    try {
        const bool opened = handlers().openExternal ? handlers().openExternal(url) : QDesktopServices::openUrl(url);
        if (!opened) {
            core::logger().error(QStringLiteral("Could not launch ") + url.toString());
        }
    } catch (const std::exception& e) {
        core::logger().error(QStringLiteral("Error opening URL in browser: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace

void registerWebViewerScheme()
{
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Neither local nor secure: a page from it reaches no file and no other origin's storage.
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
    // The engine shares OpenGL contexts with the widgets; linked in, it asks for this before the application
    // exists. Opened later as a plugin, the program has made the shared context instead.
    if (QCoreApplication::instance() == nullptr) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
}

void setWebEngineSwitches()
{
    // Read from this variable after the program's own arguments, so nothing given on the command line
    // turns it back on.
    constexpr char variable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = qgetenv(variable);
    flags += " --force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    qputenv(variable, flags.trimmed());
}

void setWebLinkHandlers(WebLinkHandlers h)
{
    handlers() = std::move(h);
}

const WebLinkHandlers& webLinkHandlers()
{
    return handlers();
}

QString deepLinkFor(const QUrl& url)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    return QStringLiteral("sondrix:/") + path;
}

NavigationDecision decideNavigation(const QUrl& url, const QUrl& frontEnd, const QUrl& ownPage)
{
    if (!url.isValid()) {
        core::logger().error(QStringLiteral("Error parsing navigation URL: ") + url.errorString());
        return {NavigationAction::block, {}};
    }
    const QString scheme = url.scheme().toLower();
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool web = scheme == u"http" || scheme == u"https";
    if (web && !frontEnd.host().isEmpty() && url.host().compare(frontEnd.host(), Qt::CaseInsensitive) == 0 &&
        !segments.isEmpty() && segments.front() == u"dataset") {
        return {NavigationAction::deepLink, deepLinkFor(url)};
    }
    if (isOutsideLink(scheme)) {
        return {NavigationAction::openExternal, {}};
    }
    // The page itself (and inline data it carries); file:, other schemes and other pages stay out.
    if (url.adjusted(QUrl::RemoveFragment) == ownPage || scheme == u"data" || url.toString() == u"about:blank") {
        return {NavigationAction::allow, {}};
    }
    return {NavigationAction::block, {}};
}

namespace detail {

OwnPageOnlyInterceptor::OwnPageOnlyInterceptor(QUrl ownPage, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), ownPage_(std::move(ownPage))
{
}

void OwnPageOnlyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme();
    if (url.adjusted(QUrl::RemoveFragment) == ownPage_ || scheme == u"data" || scheme == u"blob") {
        return;
    }
    ++blocked_;
    info.block(true);
}

PageSchemeHandler::PageSchemeHandler(QUrl ownPage, QByteArray content, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), ownPage_(std::move(ownPage)), content_(std::move(content))
{
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    if (job->requestUrl().adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) != ownPage_ ||
        job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(content_);
    body->open(QIODevice::ReadOnly);
    job->reply("text/html;charset=utf-8", body);
}

GuardedPage::GuardedPage(QWebEngineProfile* profile, QUrl ownPage, QObject* parent)
    : QWebEnginePage(profile, parent),
      ownPage_(std::move(ownPage)),
      clickToken_(QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char(':'))
{
}

bool GuardedPage::Timed::fresh() const
{
    return since.isValid() && since.elapsed() <= kUserInputValidMs;
}

QString GuardedPage::clickReportScript() const
{
    // Runs before the page's scripts, so its listeners come first; only trusted (real) events count.
    return QStringLiteral(R"((() => {
  const report = (target) => {
    const link = target && target.closest && target.closest('a[href], area[href]');
    if (!link) return;
    const href = typeof link.href === 'string' ? link.href : new URL(link.href.baseVal, document.baseURI).href;
    console.info('%1' + href);
  };
  window.addEventListener('click', (e) => { if (e.isTrusted) report(e.target); }, true);
  window.addEventListener('keydown', (e) => { if (e.isTrusted && e.key === 'Enter') report(e.target); }, true);
})();)")
        .arg(clickToken_);
}

void GuardedPage::noteUserInput()
{
    lastInput_.start();
}

bool GuardedPage::userInputFresh() const
{
    return lastInput_.isValid() && lastInput_.elapsed() <= kUserInputValidMs;
}

void GuardedPage::refuse(const QUrl& url)
{
    ++refused_;
    core::logger().warning(QStringLiteral("Refused a navigation the page started by itself: ") +
                           url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString());
}

void GuardedPage::leave(const QUrl& url)
{
    lastInput_.invalidate();
    clickedLink_.reset();
    waiting_.clear();
    const NavigationDecision decision = decideNavigation(url, QUrl(core::webFrontEndAddress()), ownPage_);
    if (decision.action == NavigationAction::deepLink) {
        openDeepLink(url);
    } else if (decision.action == NavigationAction::openExternal) {
        openInBrowser(url);
    }
}

void GuardedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                           const QString& sourceId)
{
    if (!message.startsWith(clickToken_)) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceId);
        return;
    }
    const QUrl link(message.mid(clickToken_.size()));
    for (const Timed& navigation : std::as_const(waiting_)) {
        if (navigation.fresh() && navigation.url == link && userInputFresh()) {
            leave(link);
            return;
        }
    }
    clickedLink_ = Timed{link, {}};
    clickedLink_->since.start();
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool /*isMainFrame*/)
{
    const NavigationDecision decision = decideNavigation(url, QUrl(core::webFrontEndAddress()), ownPage_);
    switch (decision.action) {
        case NavigationAction::allow:
            return true;
        case NavigationAction::block:
            return false;
        case NavigationAction::deepLink:
        case NavigationAction::openExternal:
            // Only the link the user just clicked leaves the page, in any frame, once per click: a script,
            // a form, a refresh or a redirect could carry the page's data out without the user knowing.
            if (type != NavigationTypeLinkClicked || !userInputFresh()) {
                refuse(url);
                return false;
            }
            if (clickedLink_ && clickedLink_->fresh() && clickedLink_->url == url) {
                leave(url);
                return false;
            }
            // The report of the click may still be on its way; if it never names this address, it stays.
            waiting_.removeIf([](const Timed& navigation) { return !navigation.fresh(); });
            if (waiting_.size() < kMaxWaitingNavigations) {
                waiting_.append(Timed{url, {}});
                waiting_.back().since.start();
            }
            return false;
    }
    return false;
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType /*type*/)
{
    return nullptr;
}

}  // namespace detail

namespace {

// Scripts run, and nothing else a page could reach: no windows, clipboard, files, storage, plugins or
// devices.
void lockDown(QWebEngineSettings* settings)
{
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

// A script run in every frame as soon as its document is created.
QWebEngineScript documentScript(const QString& name, const QString& source, quint32 world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(true);
    return script;
}

}  // namespace

HtmlFileWebView::HtmlFileWebView(QString localPath, QWidget* parent)
    : QWidget(parent),
      localPath_(std::move(localPath)),
      ownPage_(QStringLiteral("%1:/page/%2")
                   .arg(QLatin1String(kPageScheme), QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
    // No storage name: off the record, nothing of the page stays on disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    interceptor_ = new detail::OwnPageOnlyInterceptor(ownPage_, this);
    profile_->setUrlRequestInterceptor(interceptor_);

    lockDown(profile_->settings());

    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    profile_->scripts()->insert(documentScript(QStringLiteral("sondrix-no-peer-connections"),
                                               QString::fromLatin1(kNoPeerConnectionScript),
                                               QWebEngineScript::MainWorld));

    view_ = new QWebEngineView(this);
    // The engine's input widget is a child made later; clicks reach it, so each child is watched.
    view_->installEventFilter(this);
    page_ = new detail::GuardedPage(profile_, ownPage_, view_);
    profile_->scripts()->insert(documentScript(QStringLiteral("sondrix-click-report"), page_->clickReportScript(),
                                               QWebEngineScript::ApplicationWorld));
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* progressBox = new QWidget(this);
    progressBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* progressLayout = new QVBoxLayout(progressBox);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    progressLayout->addWidget(new ui::DelayedWidget(bar, 500), 0, Qt::AlignCenter);
    progress_ = progressBox;
    stack->addWidget(view_);
    stack->addWidget(progress_);
    progress_->raise();

    const QPointer<HtmlFileWebView> self(this);
    connect(view_->page(), &QWebEnginePage::loadFinished, this, [self](bool ok) {
        if (!self) {
            return;
        }
        if (!ok) {
            std::cout << "Error loading page: " << self->localPath_.toStdString() << std::endl;
        }
        self->loading_ = false;
        self->progress_->hide();
        emit self->pageFinished(ok);
    });
    loadContent();
}

HtmlFileWebView::~HtmlFileWebView()
{
    // The page must go before its profile.
    delete view_;
    view_ = nullptr;
}

QWebEnginePage* HtmlFileWebView::page() const
{
    return view_ ? view_->page() : nullptr;
}

bool HtmlFileWebView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::ChildAdded: {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                child->installEventFilter(this);
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) {
                page_->noteUserInput();
            }
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                page_->noteUserInput();
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

int HtmlFileWebView::refusedNavigations() const
{
    return page_->refusedCount();
}

QWidget* HtmlFileWebView::inputWidget() const
{
    return view_->focusProxy();
}

int HtmlFileWebView::blockedRequests() const
{
    return interceptor_->blockedCount();
}

void HtmlFileWebView::loadContent()
{
    QFile file(localPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "Error loading content: " << file.errorString().toStdString() << std::endl;
        return;
    }
    // Served from memory through our scheme, whatever its size (a data address holds at most 2 MB); relative
    // references resolve against that address and are refused.
    const QByteArray content = file.readAll();
    profile_->installUrlSchemeHandler(kPageScheme, new detail::PageSchemeHandler(ownPage_, content, profile_));
    view_->page()->load(ownPage_);
}

QWidget* makeHtmlFileWebView(const QString& localPath, std::shared_ptr<browser::FileDB> /*file*/,
                             browser::DatasetDBPtr /*dataset*/, QWidget* parent)
{
    return new HtmlFileWebView(localPath, parent);
}

}  // namespace sondrix::webviewers
