/*
 * Opens links and local files through a replaceable opener, which is the desktop's unless another
 * was installed. Links must pass isOpenableFileLink first, while local files are test-opened so
 * that a failure can be named. Link calls answer with a bool, file calls with an error text that
 * is empty on success.
 */
#include "ui/viewers/link_opener.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QFile>

#include "core/app_logger.h"

namespace sondrix::ui::viewers {

namespace {

class DesktopOpener : public client::oidc::UrlOpener {
public:
    bool openUrl(const QUrl& address) override { return QDesktopServices::openUrl(address); }
};

// Not owned: whoever installs an opener must keep it alive until it is replaced or reset to null,
// which brings back the desktop one.
client::oidc::UrlOpener* installedOpener = nullptr;

client::oidc::UrlOpener& opener()
{
    static DesktopOpener desktop;
    return installedOpener ? *installedOpener : desktop;
}

}  // namespace

bool isOpenableFileLink(const QUrl& url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        // A mail address has no host; the recipient is in the path, so that is what must not be
        // empty.
        return !url.path().isEmpty();
    }
    // Other schemes are refused, among them file links and relative targets, whose scheme is
    // empty.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openFileLink(const QString& target)
{
    if (target.isEmpty()) {
        return false;
    }
    // Strict parsing leaves a malformed target invalid instead of repairing it, and the check
    // below then refuses it.
    const QUrl url(target, QUrl::StrictMode);
    if (!isOpenableFileLink(url)) {
        return false;
    }
    return opener().openUrl(url);
}

QString localFileOpenFailure(const QString& path, int errorNumber)
{
    switch (errorNumber) {
        case ENOENT:
        // Reported when a part of the path before the last is not a directory, so to the user the
        // file is just as absent.
        case ENOTDIR:
            return QStringLiteral("File not found: ") + path;
        case EACCES:
        case EPERM:
            return QStringLiteral("Permission denied to open file: ") + path;
        default: {
            // Only this unexpected case is logged; the causes above are just returned as text.
            const QString text = QStringLiteral("Error opening file: ") + path + QLatin1Char('\n') +
                                 QString::fromLocal8Bit(std::strerror(errorNumber));
            core::logger().error(text);
            return text;
        }
    }
}

QString openLocalFileExternally(const QString& path)
{
    // The desktop only says whether it opened something, so the file's own faults are told apart first by
    // opening it for reading (non-blocking, so a pipe does not hang the window).
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is read straight after the failed open, before another call can overwrite it.
        return localFileOpenFailure(path, errno);
    }
    ::close(fd);
    if (!opener().openUrl(QUrl::fromLocalFile(path))) {
        return QStringLiteral("No default app available to open this file ") + path;
    }
    return {};
}

void setFileLinkOpener(client::oidc::UrlOpener* opener)
{
    installedOpener = opener;
}

}  // namespace sondrix::ui::viewers
