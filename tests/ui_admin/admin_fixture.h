/*
 * Prepares the surroundings of an administration test and offers the helpers that act on the user
 * interface and look at its effects. SetUp starts the server before it points the client there; a
 * test then signs in, opens its page or dialog over `window` and checks widgets, logged requests
 * or server state. Helpers that look for a dialog process events until it shows up, so a test can
 * call them right after the click that opens it.
 */
#pragma once
// A stand-in server per test, the API client signed in against it as one of the sample users, and a window
// that hosts the page or dialog under test.
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "client/api_client.h"
#include "client/secret_store.h"
#include "core/app_logger.h"
#include "core/folders.h"
#include "core/settings_manager.h"
#include "devserver/dev_server.h"
#include "devserver/seed_ids.h"
#include "devserver/server_state.h"
#include "support/app_services.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/admin/admin_widgets.h"

namespace sondrix::ui::admin::testing {

namespace seed = devserver::seed;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

inline const QString kPassword = QStringLiteral("sondrix-dev");

class AdminTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<devserver::DevServer>();
        ASSERT_TRUE(server_->listen()) << server_->errorString().toStdString();
        runTask(client::StoredTokens::init(std::make_unique<client::InMemorySecretStore>()));
        runTask(core::SettingsManager::init());
        // The client is a single shared instance, so each test has to point it at its own server.
        api().updateCorvaneUrl(server_->baseUrl());
        window.resize(1100, 800);
        window.show();
    }
    void TearDown() override
    {
        for (QDialog* d : window.findChildren<QDialog*>()) {
            d->close();
        }
        // Members are destroyed in reverse order, the server before the window, so pending
        // requests get time to finish while both still exist.
        sondrix::testing::processEventsFor(std::chrono::milliseconds(50));  // requests of the closed dialogs end
    }

    void signInAs(const QString& sub)
    {
        runTask(api().login(sub, kPassword));
        // The login itself is logged too; clearing it lets a test count only the requests it
        // caused.
        server().requestLog().clear();
    }

    client::ApiClient& api() { return client::ApiClient::instance(); }
    ui::AppServices services() { return sondrix::testing::processWideServices(); }
    devserver::DevServer& server() { return *server_; }
    devserver::ServerState& state() { return server_->state(); }

    QList<devserver::LoggedRequest> requests(const QByteArray& method, const QString& path)
    {
        return server().requestLog().matching(path.toUtf8(), method);
    }

    // The newest dialog of that class over the window, waiting for it to appear.
    template <class D>
    D* dialogOf()
    {
        D* found = nullptr;
        (void)waitUntil([&] {  // callers check the result
            const auto all = window.findChildren<D*>();
            for (D* d : all) {
                // A closed dialog can still be a child of the window, so hidden ones are passed
                // over. Among visible ones the last in child order wins; if none appears in time
                // the result stays null.
                if (d->isVisible()) {
                    found = d;
                }
            }
            return found != nullptr;
        });
        return found;
    }

    QString snackText() const
    {
        QString text;
        // The snack bar may belong to any top-level window, so all are searched. The last label
        // found wins, and the text is empty if there is none.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QLabel* l : top->findChildren<QLabel*>(QStringLiteral("snackBar"))) {
                text = l->text();
            }
        }
        return text;
    }

    static QString appLog()
    {
        QString text;
        const QDir dir(core::getLogDir());
        for (const QString& name : dir.entryList({QStringLiteral("*sondrix_APP.log")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            // A log that cannot be opened adds nothing, so a search for its text simply fails.
            if (f.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(f.readAll());
            }
        }
        return text;
    }

    QWidget window;
    std::unique_ptr<devserver::DevServer> server_;
};

// Presses the buttons of the open confirmation over `parent`.
inline bool answerConfirmation(QWidget* parent, const QString& buttonText)
{
    QDialog* box = nullptr;
    (void)waitUntil([&] {  // the null check below tells
        box = parent->findChild<QDialog*>(QStringLiteral("confirmDialog"));
        return box && box->isVisible();
    });
    if (!box) {
        return false;
    }
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
        // The whole text has to match, including the & of a mnemonic if the button has one.
        if (b->text() == buttonText) {
            b->click();
            // The click may close the box, so neither it nor its buttons are touched afterwards.
            return true;
        }
    }
    return false;
}

}  // namespace sondrix::ui::admin::testing
