#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/web_viewers_loader.h"
#include "ui/viewers/file_visualizer.h"

using namespace sondrix;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

class WebViewersLoaderTest : public ::testing::Test {
protected:
    void TearDown() override { ui::viewers::installOutsideViewers({}); }
    QTemporaryDir dir_;
};

// Whatever keeps the plugin from opening, both viewers say so in the view instead of failing.
TEST_F(WebViewersLoaderTest, APluginThatCannotBeOpenedIsReportedInTheView)
{
    struct Case {
        const char* name;
        QByteArray pluginContent;  // written as the plugin into the folder searched; empty: no plugin
        bool relativeFolder;       // the folder is given relative to the current directory
        const char* because;
    };
    const Case cases[] = {
        {"missing", {}, false, "not found"},
        {"not a library", "not an ELF file", false, "could not be loaded ("},
        // A relative folder would follow the current directory: it is never searched, even with a plugin in it.
        {"relative folder", "not an ELF file", true, "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        if (!c.pluginContent.isEmpty()) {
            writeFile(dir, QStringLiteral("libsondrix_webviewers_plugin.so"), c.pluginContent);
        }
        const QString previous = QDir::currentPath();
        QString folder = dir.path();
        if (c.relativeFolder) {
            ASSERT_TRUE(QDir::setCurrent(dir.path()));
            folder = QStringLiteral(".");
        }
        app::installWebViewers({}, {folder});
        const QString html = writeFile(dir, QStringLiteral("page.html"), "<p>hi</p>");
        const ui::viewers::ViewerFactories viewers = ui::viewers::standardViewers();
        for (const auto& factory : {viewers.html, viewers.pdf}) {
            std::unique_ptr<QWidget> widget(factory(html, nullptr, nullptr, nullptr));
            auto* label = qobject_cast<QLabel*>(widget.get());
            ASSERT_NE(label, nullptr);
            const std::string text = label->text().toStdString();
            EXPECT_TRUE(label->text().contains(QStringLiteral("could not be loaded"))) << text;
            EXPECT_TRUE(label->text().contains(QString::fromLatin1(c.because))) << text;
            if (!c.relativeFolder) {
                EXPECT_TRUE(label->text().contains(dir.path())) << text;
            }
        }
        QDir::setCurrent(previous);
    }
}

// The plugin opened after the application object exists, as the program does it: the engine starts with the
// page scheme registered and the WebRTC switch set.
TEST_F(WebViewersLoaderTest, ThePluginShowsAPageAndAPdf)
{
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    app::installWebViewers({}, {dir_.path(), QStringLiteral(SONDRIX_WEBVIEWERS_PLUGIN_DIR)});
    const ui::viewers::ViewerFactories viewers = ui::viewers::standardViewers();

    const QString html = writeFile(dir_, QStringLiteral("page.html"), "<html><body><p>hi</p></body></html>");
    std::unique_ptr<QWidget> page(viewers.html(html, nullptr, nullptr, nullptr));
    ASSERT_STREQ(page->metaObject()->className(), "sondrix::webviewers::HtmlFileWebView");
    // The plugin set the engine's switches before its first page (the engine reads them once, when it starts).
    EXPECT_TRUE(
        qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"));
    QSignalSpy finished(page.get(), SIGNAL(pageFinished(bool)));
    page->show();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    EXPECT_TRUE(finished.first().first().toBool());

    const QString notPdf = writeFile(dir_, QStringLiteral("broken.pdf"), "not a pdf");
    std::unique_ptr<QWidget> pdf(viewers.pdf(notPdf, nullptr, nullptr, nullptr));
    EXPECT_STREQ(pdf->metaObject()->className(), "sondrix::webviewers::PDFViewerWidget");
}

}  // namespace
