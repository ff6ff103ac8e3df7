/*
 * Places the child in a margin-free layout, which makes it this widget's child, and starts the
 * link controller last, once the layout is set.
 */
#include "ui/links/app_links_widget.h"

#include <QVBoxLayout>

#include "ui/links/no_dataset_dialog.h"

namespace sondrix::ui {

AppLinksWidget::AppLinksWidget(QWidget* child, core::DeepLinkSource* source,
                               AppLinksController::OpenDataset openDataset, QWidget* parent, LaunchLink* launchLink)
    : QWidget(parent),
      child_(child),
      controller_(std::move(openDataset), [this](const QString& message) { showNoDatasetDialog(message); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) {
        layout->addWidget(child_);
    }
    controller_.initUniLinks(source, launchLink);
}

void AppLinksWidget::showNoDatasetDialog(const QString& message)
{
    // The `ui::` prefix picks the free function; the bare name would find this member.
    ui::showNoDatasetDialog(this, message);
}

}  // namespace sondrix::ui
