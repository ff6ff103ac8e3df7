#pragma once
// The updates dialog: the running version, every newer stable and beta release with its changelog and
// features, and the downloads for this platform. The content fetches the version list each time it is made.
// THREADING: main thread only (widgets).
#include <functional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "client/version_info.h"

namespace sondrix::ui {

enum class DownloadPlatform { windows, macos, other };

// The platform whose downloads are offered: this build's.
DownloadPlatform currentDownloadPlatform();

// The address of the issue tracker page that "Suggest new feature" opens.
QString issueTrackerUrl();

// The overview of the versions newer than `current`, oldest first. Keys that are not semantic versions are
// left out; a `current` that is not one throws.
QWidget* buildUpdatesList(const client::SondrixVersionInfo& info, const QString& current,
                          DownloadPlatform platform = currentDownloadPlatform(), QWidget* parent = nullptr);

// The download buttons of one version for `platform`, or the italic "Download not available for this
// platform." when it has none. `whenEmpty` false gives null instead of that text.
QWidget* buildDownloadButton(const QString& version, const client::SondrixVersion& entry, DownloadPlatform platform,
                             bool whenEmpty = true, QWidget* parent = nullptr);

// The dialog's content: a progress indicator while the list loads, then the overview, or "Sorry, something
// went wrong." when the fetch fails.
class UpdatesContent : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<client::SondrixVersionInfo>()>;
    explicit UpdatesContent(Fetch fetch = {}, QWidget* parent = nullptr);

signals:
    void loaded();

private:
    QCoro::Task<> load(Fetch fetch);
};

// Opens the modal "Sondrix Updates" dialog over `context` and returns at once.
void showUpdatesDialog(QWidget* context, UpdatesContent::Fetch fetch = {});

}  // namespace sondrix::ui
