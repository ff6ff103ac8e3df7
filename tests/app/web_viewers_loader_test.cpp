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

TEST_F(WebViewersLoaderTest, WithoutThePluginBothViewersSayWhereTheyLooked)
{
    app::installWebViewers({}, {dir_.path()});
    const QString html = writeFile(dir_, QStringLiteral("page.html"), "<p>hi</p>");
    const ui::viewers::ViewerFactories viewers = ui::viewers::standardViewers();
    for (const auto& factory : {viewers.html, viewers.pdf}) {
        std::unique_ptr<QWidget> widget(factory(html, nullptr, nullptr, nullptr));
        auto* label = qobject_cast<QLabel*>(widget.get());
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(QStringLiteral("not found"))) << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(dir_.path())) << label->text().toStdString();
    }
}

// The plugin opened after the application object exists, as the program does it.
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
    QSignalSpy finished(page.get(), SIGNAL(pageFinished(bool)));
    page->show();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    EXPECT_TRUE(finished.first().first().toBool());

    const QString notPdf = writeFile(dir_, QStringLiteral("broken.pdf"), "not a pdf");
    std::unique_ptr<QWidget> pdf(viewers.pdf(notPdf, nullptr, nullptr, nullptr));
    EXPECT_STREQ(pdf->metaObject()->className(), "sondrix::webviewers::PDFViewerWidget");
}

}  // namespace
