#pragma once
// The browser fixture (fresh HOME and local database, optional stand-in server) plus the settings the page
// reads, and helpers to find the windows the controls open.
#include <QApplication>
#include <QLabel>

#include "../browser/browser_fixtures.h"
#include "core/settings_manager.h"
#include "support/app_services.h"
#include "ui/browser/page/attribute_filters.h"

namespace sondrix::ui::browserpage::testing {

using sondrix::browser::DatasetDB;
using sondrix::browser::DatasetDBPtr;
using sondrix::browser::QuerySelectionNotifier;
using sondrix::browser::selectedScope;
using sondrix::testing::processEventsFor;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;
namespace seed = devserver::seed;

class PageTest : public sondrix::browser::testing::BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        runTask(core::SettingsManager::init());
        setAttributeFetcher({});
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->close();
        }
        processEventsFor(std::chrono::milliseconds(20));  // the closed windows go first
        setAttributeFetcher({});
        BrowserTest::TearDown();
    }

    static QString snackText()
    {
        QString text;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QLabel* l : top->findChildren<QLabel*>(QStringLiteral("transientNotice"))) {
                text = l->text();
            }
        }
        return text;
    }

    // The server's record of the lab scope, made the selected scope.
    void selectLabScope()
    {
        // As the scope drop-down has it: with the scope's schemas.
        const auto scopes = run(client::ApiClient::instance().getScopesV3());
        const auto lab =
            std::find_if(scopes.begin(), scopes.end(), [](const auto& s) { return s->uid == seed::kLabScope; });
        ASSERT_NE(lab, scopes.end());
        QuerySelectionNotifier::instance().updateScope(seed::kLabScope, *lab);
    }

    // The process services over a query selection of the test's own: controls built over them leave the
    // process-wide one alone and start from an empty search.
    ui::AppServices ownSelectionServices()
    {
        ui::AppServices services = sondrix::testing::processWideServices();
        services.querySelection = &ownSelection;
        return services;
    }
    QuerySelectionNotifier ownSelection;
};

// A local midnight of 2026.
inline QDateTime day(int month, int dayOfMonth)
{
    return QDateTime(QDate(2026, month, dayOfMonth), QTime(0, 0), Qt::LocalTime);
}

}  // namespace sondrix::ui::browserpage::testing
