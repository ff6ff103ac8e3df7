#include "webviewers/web_viewers_plugin.h"

#include "webviewers/pdf_viewer.h"
#include "webviewers/web_viewer_widget.h"

extern "C" Q_DECL_EXPORT void sondrixWebViewersEntry(std::function<void(const QString& deepLink)> openDeepLink,
                                                     sondrix::webviewers::PluginViewers& viewers)
{
    using namespace sondrix::webviewers;
    // Both before the first web profile: the engine reads its switches and schemes only when it starts.
    setWebEngineSwitches();
    registerWebViewerScheme();
    setWebLinkHandlers({std::move(openDeepLink), {}});
    viewers = {&makeHtmlFileWebView, &makePdfViewerWidget};
}
