#include "app/web_viewers_loader.h"

#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>

#include "core/app_logger.h"
#include "webviewers/web_viewers_plugin.h"

QT_BEGIN_NAMESPACE
// Qt's own slot for the context every OpenGL context of the process shares with (the web engine takes it).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);  // NOLINT(readability-identifier-naming)
QT_END_NAMESPACE

namespace sondrix::app {

namespace {

struct LoadedPlugin {
    std::optional<webviewers::PluginViewers> viewers;
    QString problem;
};

// The web engine composites through OpenGL contexts shared with this one. Linked into the program it makes
// it when the application object is made; opened later it expects to find it (the widgets' own contexts,
// made when the first web view is shown, share with it too).
void ensureSharedOpenGLContext()
{
    if (QOpenGLContext::globalShareContext() != nullptr) {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        core::logger().warning(QStringLiteral("no shared OpenGL context for the web views"));
    }
    qt_gl_set_global_share_context(context);
}

LoadedPlugin loadPlugin(const QStringList& folders, std::function<void(const QString&)> openDeepLink)
{
    const QString fileName =
        QStringLiteral("lib") + QString::fromLatin1(webviewers::kPluginName) + QStringLiteral(".so");
    QStringList tried;
    for (const QString& folder : folders) {
        // Only the program's own folders: a relative one would follow the current directory.
        if (!QDir::isAbsolutePath(folder)) {
            continue;
        }
        const QString path = QDir::cleanPath(QDir(folder).filePath(fileName));
        if (!QFileInfo(path).isFile()) {
            tried << path;
            continue;
        }
        ensureSharedOpenGLContext();
        QLibrary library(path);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        auto entry = reinterpret_cast<webviewers::PluginEntry>(library.resolve(webviewers::kPluginEntry));
        if (entry == nullptr) {
            return {std::nullopt, library.errorString()};
        }
        // Stays loaded for the life of the process (its widgets and the engine live as long).
        webviewers::PluginViewers viewers;
        entry(std::move(openDeepLink), viewers);
        return {std::move(viewers), {}};
    }
    return {std::nullopt, QStringLiteral("the plugin was not found (looked for ") + tried.join(QStringLiteral(", ")) +
                              QStringLiteral(")")};
}

}  // namespace

QStringList webViewerPluginFolders()
{
    // The executable's own folder (from the kernel, not from argv): the build tree has the plugin beside the
    // program, an installation in its private library folder.
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder,
            QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(SONDRIX_WEBVIEWERS_INSTALLED_DIR)))};
}

void installWebViewers(std::function<void(const QString& deepLink)> openDeepLink, QStringList folders)
{
    auto plugin = std::make_shared<std::optional<LoadedPlugin>>();
    auto viewer = [plugin, folders = std::move(folders), openDeepLink = std::move(openDeepLink)](
                      ui::viewers::ViewerFactory webviewers::PluginViewers::*factory) -> ui::viewers::ViewerFactory {
        return [plugin, folders, openDeepLink, factory](const QString& localPath, std::shared_ptr<browser::FileDB> file,
                                                        browser::DatasetDBPtr dataset, QWidget* parent) -> QWidget* {
            if (!plugin->has_value()) {
                *plugin = loadPlugin(folders, openDeepLink);
                if (!(*plugin)->viewers) {
                    core::logger().error(QStringLiteral("The HTML and PDF viewers could not be loaded: ") +
                                         (*plugin)->problem);
                }
            }
            const LoadedPlugin& loaded = **plugin;
            if (!loaded.viewers) {
                auto* label = new QLabel(
                    QStringLiteral("This file cannot be shown: the HTML and PDF viewers could not be loaded (") +
                        loaded.problem + QStringLiteral(")."),
                    parent);
                label->setAlignment(Qt::AlignCenter);
                label->setWordWrap(true);
                return label;
            }
            return ((*loaded.viewers).*factory)(localPath, std::move(file), std::move(dataset), parent);
        };
    };
    ui::viewers::installOutsideViewers(
        {{}, {}, viewer(&webviewers::PluginViewers::html), viewer(&webviewers::PluginViewers::pdf)});
}

}  // namespace sondrix::app
