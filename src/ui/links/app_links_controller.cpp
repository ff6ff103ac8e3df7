/*
 * Turns incoming link texts into one of two callbacks: open a dataset, or show a message. Links
 * from the stream and a pending launch link meet in onUrireceived(), which parses the text and
 * chooses by kind; refused links skip parsing. initUniLinks() starts listening and cancel() stops
 * it, with the two stored connections as the shared state.
 */
#include "ui/links/app_links_controller.h"

#include <QTimer>

#include "core/deep_link.h"
#include "core/deep_link_source.h"
#include "ui/links/launch_link.h"

namespace sondrix::ui {

AppLinksController::AppLinksController(OpenDataset openDataset, ShowNoDatasetDialog showNoDatasetDialog,
                                       QObject* parent)
    : QObject(parent), openDataset_(std::move(openDataset)), showNoDatasetDialog_(std::move(showNoDatasetDialog))
{
}

AppLinksController::~AppLinksController()
{
    // Qt would disconnect in the QObject destructor, but by then the callbacks are destroyed, so
    // the connections end here first.
    cancel();
}

void AppLinksController::initUniLinks(core::DeepLinkSource* source, LaunchLink* launchLink)
{
    // Without this, a second call with the same source would connect twice and each link would be
    // handled twice.
    cancel();
    if (source) {
        subscription_ = connect(source, &core::DeepLinkSource::linkOpened, this, &AppLinksController::onUrireceived);
        refusals_ = connect(source, &core::DeepLinkSource::linkRefused, this, &AppLinksController::onLinkRefused);
    }
    if (launchLink && launchLink->isPending()) {
        // The text is copied into the timer's callback, which Qt drops if this controller is
        // destroyed first.
        const QString link = launchLink->take();
        // Not handled when the listener is cancelled (the route went away) before the loop runs it.
        QTimer::singleShot(0, this, [this, link] {
            if (isSubscribed()) {
                onUrireceived(link);
            }
        });
    }
}

void AppLinksController::cancel()
{
    if (subscription_) {
        disconnect(subscription_);
        subscription_ = {};
    }
    if (refusals_) {
        disconnect(refusals_);
        refusals_ = {};
    }
}

QString AppLinksController::notInterpretableMessage(const QString& link)
{
    return QStringLiteral("Could not interpret the link ") + link;
}

QString AppLinksController::noDatasetMessage(const QString& uuid)
{
    return QStringLiteral("There is no dataset that you have access to which matches the uuid ") + uuid +
           QLatin1Char('.');
}

void AppLinksController::onLinkRefused(const QString& excerpt)
{
    if (showNoDatasetDialog_) {
        showNoDatasetDialog_(notInterpretableMessage(excerpt));
    }
}

void AppLinksController::onUrireceived(const QString& link)
{
    const core::ParsedDeepLink parsed = core::parseDeepLink(link);
    switch (parsed.kind) {
        case core::DeepLinkKind::Dataset:
            // Calling an empty std::function throws, so each callback is tested first.
            if (openDataset_) {
                openDataset_(parsed.datasetUuid);
            }
            return;
        case core::DeepLinkKind::NotAUuid:
            // Not looked up at all: no dataset can have such an id.
            if (showNoDatasetDialog_) {
                // The segment ends the message: `abc` gives "matches the uuid abc."
                showNoDatasetDialog_(noDatasetMessage(parsed.segment));
            }
            return;
        case core::DeepLinkKind::NotInterpretable:
            if (showNoDatasetDialog_) {
                showNoDatasetDialog_(notInterpretableMessage(link));
            }
            return;
    }
}

}  // namespace sondrix::ui
