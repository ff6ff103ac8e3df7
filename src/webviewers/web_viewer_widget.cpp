#include "webviewers/web_viewer_widget.h"

#include <iostream>

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProgressBar>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineProfile>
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
    : QWebEnginePage(profile, parent), ownPage_(std::move(ownPage))
{
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const NavigationDecision decision = decideNavigation(url, QUrl(core::webFrontEndAddress()), ownPage_);
    switch (decision.action) {
        case NavigationAction::allow:
            return true;
        case NavigationAction::block:
            return false;
        case NavigationAction::deepLink:
        case NavigationAction::openExternal:
            // A frame inside the page loading by itself opens nothing outside.
            if (!isMainFrame && type != NavigationTypeLinkClicked) {
                return false;
            }
            if (decision.action == NavigationAction::deepLink) {
                openDeepLink(url);
            } else {
                openInBrowser(url);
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

    QWebEngineSettings* settings = profile_->settings();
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

    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    view_ = new QWebEngineView(this);
    view_->setPage(new detail::GuardedPage(profile_, ownPage_, view_));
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
