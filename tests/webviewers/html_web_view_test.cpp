// The web view over real pages: it loads and runs the page, hands front-end dataset links to the deep-link
// handler, sends outside links out, and lets no other request through. Skips where the engine cannot start
// (no usable graphics on the machine).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include "core/globals.h"
#include "support/run_task.h"
#include "webviewers/web_viewer_widget.h"

namespace sondrix::webviewers {
namespace {

using sondrix::testing::waitUntil;

class HtmlFileWebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setWebLinkHandlers({[this](const QString& link) { deepLinks << link; },
                            [this](const QUrl& url) {
                                opened << url;
                                return true;
                            }});
    }
    void TearDown() override { setWebLinkHandlers({}); }

    QString write(const char* name, const QByteArray& content)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // The view once its page finished; null (and the test skipped) when the engine never answers.
    std::unique_ptr<HtmlFileWebView> open(const QString& path)
    {
        auto view = std::make_unique<HtmlFileWebView>(path);
        view->resize(640, 480);
        view->show();
        if (!waitUntil([&] { return !view->isLoading(); }, std::chrono::seconds(30))) {
            return nullptr;
        }
        return view;
    }

    QVariant run(HtmlFileWebView& view, const QString& script)
    {
        std::optional<QVariant> result;
        view.page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(QVariant());
    }

    QTemporaryDir dir;
    QStringList deepLinks;
    QList<QUrl> opened;
};

#define OPEN_OR_SKIP(view, path)                                          \
    auto view = open(path);                                               \
    if (!view) {                                                          \
        GTEST_SKIP() << "the web engine does not render on this machine"; \
    }

TEST_F(HtmlFileWebViewTest, RunsThePageAndRoutesItsLinks)
{
    const QByteArray page =
        "<html><head><title>t</title></head><body>"
        "<script>document.title = 'ran';</script>"
        "<a id='ds' href='" +
        core::datasetWebLink(QStringLiteral("ab-cd")).toUtf8() +
        "?x=1'>dataset</a>"
        "<a id='out' href='https://elsewhere.example/page'>out</a>"
        "<a id='file' href='file:///etc/hostname'>file</a>"
        "</body></html>";
    OPEN_OR_SKIP(view, write("page.html", page));
    EXPECT_EQ(run(*view, QStringLiteral("document.title")).toString(), QStringLiteral("ran"));
    const QUrl before = view->page()->url();

    run(*view, QStringLiteral("document.getElementById('ds').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return !deepLinks.isEmpty(); }));
    EXPECT_EQ(deepLinks, QStringList{QStringLiteral("sondrix:/dataset/abcd")});

    run(*view, QStringLiteral("document.getElementById('out').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://elsewhere.example/page"))});

    run(*view, QStringLiteral("document.getElementById('file').click(); true"));
    sondrix::testing::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_EQ(view->page()->url(), before);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(HtmlFileWebViewTest, NoWindowsAndNoRequestsBesideThePage)
{
    const QByteArray page =
        "<html><body>"
        "<img src='file:///usr/share/pixmaps/debian-logo.png'>"
        "<img src='http://127.0.0.1:9/tracker.png'>"
        "<img src='relative.png'>"
        "<script>document.title = String(window.open('https://elsewhere.example'));</script>"
        "</body></html>";
    OPEN_OR_SKIP(view, write("requests.html", page));
    EXPECT_EQ(run(*view, QStringLiteral("document.title")).toString(), QStringLiteral("null"));
    EXPECT_TRUE(waitUntil([&] { return view->blockedRequests() >= 2; }));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HtmlFileWebViewTest, PagesOverTwoMegabytesAndSvgFilesLoad)
{
    QByteArray large = "<html><body><p id='end'>";
    large += QByteArray(3 * 1024 * 1024, 'x');
    large += "</p></body></html>";
    {
        OPEN_OR_SKIP(view, write("large.html", large));
        EXPECT_EQ(run(*view, QStringLiteral("document.getElementById('end').textContent.length")).toInt(),
                  3 * 1024 * 1024);
    }
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
        "<rect id='r' width='40' height='30' fill='red'/></svg>";
    OPEN_OR_SKIP(view, write("drawing.svg", svg));
    EXPECT_EQ(run(*view, QStringLiteral("document.getElementById('r').getAttribute('fill')")).toString(),
              QStringLiteral("red"));
}

TEST_F(HtmlFileWebViewTest, AnUnreadableFileKeepsTheViewLoading)
{
    HtmlFileWebView view(dir.filePath(QStringLiteral("missing.html")));
    sondrix::testing::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(view.isLoading());
}

}  // namespace
}  // namespace sondrix::webviewers
