#pragma once
// The schema warning of a dataset, shown on its list tile and in the header of its tab.
// THREADING: main thread only (widgets).
#include <optional>

#include <QPointer>
#include <QStringList>
#include <QToolButton>

#include "browser/dataset_db.h"
#include "rest/model/all_models.h"
#include "ui/widgets/floating_panel.h"

namespace sondrix::ui::browserlist {

// A red warning triangle when the dataset breaks its scope's schema; hovering or tapping shows the messages in
// a floating panel beside it. The messages are computed once; the panel goes with the icon.
class WarningIconWithOverlay : public QToolButton {
    Q_OBJECT
public:
    WarningIconWithOverlay(browser::DatasetDBPtr dataset, std::optional<rest::SchemaReadV3> schema,
                           QWidget* parent = nullptr);
    ~WarningIconWithOverlay() override;

    const QStringList& warnings() const { return warnings_; }
    FloatingPanel* overlay() const { return overlay_; }
    void showOverlay();
    void removeOverlay();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QStringList warnings_;
    QPointer<FloatingPanel> overlay_;
};

}  // namespace sondrix::ui::browserlist
