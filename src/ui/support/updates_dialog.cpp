/*
 * Builds the updates dialog from a fetched version list. showUpdatesDialog puts an UpdatesContent
 * into a modal dialog; the content shows a busy bar and queues load for the event loop, and load
 * replaces the bar with the list or a failure text and then emits loaded. buildUpdatesList filters
 * and sorts the entries through newerVersions and closes each section with the downloads of its
 * newest version. Those come from buildDownloadButton, which the required-update dialog uses as
 * well. Clicked addresses pass through openAddress before they reach the URL opener.
 */
#include "ui/support/updates_dialog.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "core/app_logger.h"
#include "core/globals.h"
#include "core/semantic_version.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"
#include "ui/signin/url_openers.h"
#include "ui/widgets/click_outside.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui {

namespace {

using client::SondrixVersion;
using client::SondrixVersionInfo;
using core::SemanticVersion;

QLabel* label(const QString& text, QWidget* parent, std::optional<TextRole> role = {}, bool selectable = false)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // texts of the version list are shown as they are
    l->setWordWrap(true);
    if (role) {
        setTextRole(l, *role);
    }
    if (selectable) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return l;
}

void gap(QVBoxLayout* layout, int px)
{
    layout->addSpacing(px);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A block of one version: heading with its date, changelog and features.
QWidget* versionText(const QString& version, const SondrixVersion& entry, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("version_") + version);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        label(QStringLiteral("Version ") + version + QStringLiteral(" (") + entry.releaseDate + QStringLiteral(")"),
              box, TextRole::largeStrong));
    layout->addWidget(label(entry.changelog, box));
    if (!entry.features.isEmpty()) {
        layout->addWidget(label(QStringLiteral("New features:"), box, TextRole::strong));
        for (const QString& feature : entry.features) {
            layout->addWidget(label(QStringLiteral("• ") + feature, box));
        }
    }
    gap(layout, 15);
    return box;
}

// Only web addresses from the list are opened.
void openAddress(const QString& address)
{
    const QUrl url(address);
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        core::logger().warning(QStringLiteral("Not opening a download address that is not http or https"));
        return;
    }
    ssoUrlOpener().openUrl(url);
}

using VersionEntries = std::vector<std::pair<QString, const SondrixVersion*>>;

// The entries are pointers into the SondrixVersionInfo given to newerVersions, so they are valid
// only while that object lives and its list is unchanged.
struct NewerVersions {
    VersionEntries stable;  // oldest first
    VersionEntries beta;
    bool any = false;  // also true for a newer pre-release that is no beta
};

// The listed versions newer than `running`; a key that is no version is left out.
NewerVersions newerVersions(const SondrixVersionInfo& info, const SemanticVersion& running)
{
    // The parsed version stands beside its key because the sort compares it alone. As text
    // "1.10.0" would come before "1.9.0"; as a version it comes after.
    std::vector<std::tuple<SemanticVersion, QString, const SondrixVersion*>> sorted;
    for (const auto& [key, entry] : info.versions) {
        try {
            sorted.emplace_back(SemanticVersion::parse(key), key, &entry);
        } catch (const core::SemanticVersionFormatError&) {
            // A key that is no version cannot be placed; it is left out.
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    NewerVersions out;
    for (const auto& [parsed, key, entry] : sorted) {
        // Drops the running version itself as well as older ones. With 1.2.0 running, a list of
        // 1.1.0, 1.2.0, 1.3.0 and 1.4.0-beta leaves 1.3.0 in `stable` and 1.4.0-beta in `beta`.
        if (!(running < parsed)) {
            continue;
        }
        out.any = true;
        if (!parsed.isPreRelease()) {
            out.stable.emplace_back(key, entry);
        } else if (parsed.hasPreReleaseWord(QStringLiteral("beta"))) {
            out.beta.emplace_back(key, entry);
        }
    }
    return out;
}

}  // namespace

// Settled at compile time by Qt's platform macros; a build for neither Windows nor macOS, Linux
// included, counts as `other`.
DownloadPlatform currentDownloadPlatform()
{
#if defined(Q_OS_WIN)
    return DownloadPlatform::windows;
#elif defined(Q_OS_MACOS)
    return DownloadPlatform::macos;
#else
    return DownloadPlatform::other;
#endif
}

QString issueTrackerUrl()
{
    return QStringLiteral(SONDRIX_ISSUE_TRACKER_URL);
}

// Collects the offers first and builds widgets afterwards, so a version without any for the
// platform creates no empty row. Windows and macOS have at most one offer; `other` can have three,
// in the order AppImage, DEB, RPM. A caller that passes `whenEmpty` false must test the result for
// null.
QWidget* buildDownloadButton(const QString& version, const SondrixVersion& entry, DownloadPlatform platform,
                             bool whenEmpty, QWidget* parent)
{
    std::vector<std::pair<QString, QString>> offers;  // label, address
    switch (platform) {
        case DownloadPlatform::windows:
            if (entry.windowsUrl) {
                offers.emplace_back(QStringLiteral("Download version ") + version, *entry.windowsUrl);
            }
            break;
        case DownloadPlatform::macos:
            if (entry.macosUrl) {
                offers.emplace_back(QStringLiteral("Download version ") + version, *entry.macosUrl);
            }
            break;
        case DownloadPlatform::other:
            if (entry.appimageUrl) {
                offers.emplace_back(QStringLiteral("Download AppImage ") + version, *entry.appimageUrl);
            }
            if (entry.debUrl) {
                offers.emplace_back(QStringLiteral("Download DEB ") + version, *entry.debUrl);
            }
            if (entry.rpmUrl) {
                offers.emplace_back(QStringLiteral("Download RPM ") + version, *entry.rpmUrl);
            }
            break;
    }
    if (offers.empty()) {
        if (!whenEmpty) {
            return nullptr;
        }
        QLabel* none = label(QStringLiteral("Download not available for this platform."), parent);
        QFont f = none->font();
        f.setItalic(true);
        none->setFont(f);
        return none;
    }
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("downloads"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const auto& [text, address] : offers) {
        auto* button = new QPushButton(text, row);
        // Copied because `offers` ends with this function while the button can be clicked much
        // later, so the lambda must own its address. Before C++20 a lambda cannot capture a
        // structured binding either.
        const QString target = address;
        QObject::connect(button, &QPushButton::clicked, button, [target] { openAddress(target); });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

QWidget* buildUpdatesList(const SondrixVersionInfo& info, const QString& current, DownloadPlatform platform,
                          QWidget* parent)
{
    // Parsed before the first widget is made, so a `current` that is no semantic version throws
    // without leaving a half-built list in the parent.
    const NewerVersions newerOnes = newerVersions(info, SemanticVersion::parse(current));
    const auto& stable = newerOnes.stable;
    const auto& beta = newerOnes.beta;
    const bool newer = newerOnes.any;

    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("updatesList"));
    auto* layout = new QVBoxLayout(box);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!newer) {
        layout->addWidget(
            label(QStringLiteral("\nYou are up to date! No new stable or beta versions are yet available."), box));
    }
    layout->addWidget(
        label(QStringLiteral("Your current Sondrix version is: ") + current + QStringLiteral("."), box, {}, true));
    if (newer) {
        layout->addWidget(label(QStringLiteral("Update to the latest stable release!"), box));
    }
    // Needs a non-empty list, since list.back() is read below; both calls test for that. The
    // lambda captures by reference and must not be kept beyond this function.
    auto section = [&](const QString& heading, const VersionEntries& list, const QString& intro) {
        layout->addWidget(label(heading, box, TextRole::sectionHeadline));
        layout->addWidget(divider(box));
        auto* body = new QWidget(box);
        auto* inner = new QVBoxLayout(body);
        inner->setContentsMargins(15, 0, 15, 0);
        if (!intro.isEmpty()) {
            inner->addWidget(label(intro, body));
        }
        for (const auto& [key, entry] : list) {
            inner->addWidget(versionText(key, *entry, body));
        }
        // The lists run oldest first, so back() is the newest: with 1.3.0 and 1.4.0 both
        // changelogs are shown, but only 1.4.0 is offered for download. `whenEmpty` is true here,
        // so the result is not null.
        inner->addWidget(buildDownloadButton(list.back().first, *list.back().second, platform, true, body));
        layout->addWidget(body);
    };
    if (!stable.empty()) {
        section(QStringLiteral("Stable"), stable, {});
    }
    if (!beta.empty()) {
        section(QStringLiteral("Beta"), beta,
                QStringLiteral("To try our latest features, update to our latest beta release:"));
    }
    gap(layout, 30);
    return box;
}

UpdatesContent::UpdatesContent(Fetch fetch, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UpdatesContent"));
    auto* layout = new QVBoxLayout(this);
    auto* progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    // Minimum and maximum both 0 make Qt show a busy indicator without a percentage, as the length
    // of the fetch is not known.
    progress->setRange(0, 0);
    progress->setMinimumWidth(300);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    if (!fetch) {
        fetch = [] { return client::fetchSondrixVersionInfo(); };
    }
    // Loaded from the event loop, so that the content is shown (and can be listened to) before it settles.
    QMetaObject::invokeMethod(
        this, [this, fetch = std::move(fetch)] { core::detach(load(fetch)); }, Qt::QueuedConnection);
}

// Takes `fetch` by value so that a copy lives in the coroutine frame: the queued lambda that
// starts it is destroyed after its call returns, while the callable may still be in use by the
// suspended fetch.
QCoro::Task<> UpdatesContent::load(Fetch fetch)
{
    // Tells after the wait whether the widget still exists, since closing the dialog during the
    // fetch destroys it. The test stands behind the catch block and so covers a failed fetch too.
    QPointer<UpdatesContent> self(this);
    QWidget* content = nullptr;
    std::optional<client::SondrixVersionInfo> info;
    try {
        info = co_await fetch();
    } catch (...) {
        core::logger().error(core::currentExceptionText() + QStringLiteral("\n"), std::nullopt,
                             core::StackTrace::capture());
    }
    if (!self) {
        co_return;
    }
    QLayout* layout = this->layout();
    // takeAt hands the layout item over to the caller, and deleting the item does not delete its
    // widget, so both are deleted here. This removes the progress bar and leaves the layout empty
    // for the result.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (info) {
        try {
            auto* scroll = new QScrollArea(this);
            scroll->setObjectName(QStringLiteral("updatesScroll"));
            scroll->setWidgetResizable(true);
            scroll->setMaximumWidth(800);
            // The dialog was laid out around the progress indicator; the list wants room of its own.
            scroll->setMinimumSize(560, 420);
            auto* column = new QWidget(scroll);
            auto* inner = new QVBoxLayout(column);
            inner->addWidget(buildUpdatesList(*info, core::sondrixVersion(), currentDownloadPlatform(), column));
            auto* row = new QHBoxLayout;
            auto* suggest = new QPushButton(QStringLiteral("Suggest new feature"), column);
            suggest->setFlat(true);
            connect(suggest, &QPushButton::clicked, suggest, [] { openAddress(issueTrackerUrl()); });
            row->addWidget(suggest);
            row->addWidget(
                label(QStringLiteral("If you would like a feature that is not yet there."), column, {}, true));
            row->addStretch(1);
            inner->addLayout(row);
            scroll->setWidget(column);
            // Assigned only as the last step: if buildUpdatesList throws, `content` stays null and
            // the failure text below is used, just as after a failed fetch.
            content = scroll;
        } catch (...) {
            // The running version is no semantic version (a build whose version cannot be read).
            core::logger().error(core::currentExceptionText() + QStringLiteral("\n"), std::nullopt,
                                 core::StackTrace::capture());
        }
    }
    if (!content) {
        content = label(QStringLiteral("Sorry, something went wrong."), this);
        content->setObjectName(QStringLiteral("failure"));
    }
    layout->addWidget(content);
    // window() returns the widget itself when it has no enclosing window; then there is no dialog
    // to fit to the new content.
    if (QWidget* dialog = window(); dialog != this) {
        dialog->adjustSize();
    }
    // Emitted after success and failure alike, once the new content is in the layout. A widget
    // destroyed during the fetch does not get here.
    emit loaded();
}

// Nothing awaits this dialog, so WA_DeleteOnClose can free it on closing, together with its
// content; a fetch still running then finds its QPointer null and stops. An empty `fetch` is
// replaced in the UpdatesContent constructor.
void showUpdatesDialog(QWidget* context, UpdatesContent::Fetch fetch)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("UpdatesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Sondrix Updates"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new UpdatesContent(std::move(fetch), dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setModal(true);
    closeOnClickOutside(dialog);
    dialog->open();
}

}  // namespace sondrix::ui
