#include "webviewers/web_viewers_plugin.h"

#include "webviewers/pdf_viewer.h"
#include "webviewers/web_viewer_widget.h"

extern "C" Q_DECL_EXPORT void sondrixWebViewersEntry(std::function<void(const QString& deepLink)> openDeepLink,
                                                     sondrix::webviewers::PluginViewers& viewers)
{
    using namespace sondrix::webviewers;
    registerWebViewerScheme();
    setWebLinkHandlers({std::move(openDeepLink), {}});
    viewers = {&makeHtmlFileWebView, &makePdfViewerWidget};
}
