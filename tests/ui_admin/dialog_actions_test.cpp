// The submit step every administration dialog shares: what happens to the dialog, its button and the opener
// when the server answers, also after the dialog was closed while it waited.
#include <optional>

#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/run_task.h"
#include "ui/admin/dialog_actions.h"

using namespace sondrix::ui::admin;
using sondrix::testing::runTask;

namespace {

// One answer from the server and what must follow. Whether the opener is told depends on the
// answer alone, so a success counts even after closing; the other three effects also need a dialog
// that still exists.
struct SubmitCase {
    const char* name;
    std::optional<QString> answer;  // none: the call succeeded
    bool closeWhileWaiting;
    bool openerTold;
    bool accepted;
    bool buttonEnabled;
    bool failureShown;
};

TEST(DialogSubmit, AnswersReachOnlyWhatIsStillThere)
{
    const SubmitCase cases[] = {
        {"success", std::nullopt, false, true, true, false, false},
        {"failure", QStringLiteral("Not allowed"), false, false, false, true, true},
        {"success after closing", std::nullopt, true, true, false, false, false},
        {"failure after closing", QStringLiteral("Not allowed"), true, false, false, false, false},
    };
    for (const SubmitCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dialog = new QDialog;
        auto* button = new QPushButton(QStringLiteral("Submit"), dialog);
        int accepted = 0;
        QObject::connect(dialog, &QDialog::accepted, [&accepted] { ++accepted; });
        int told = 0;
        QString shown;

        QTimer answerAfter;
        answerAfter.setSingleShot(true);
        answerAfter.start(20);
        const std::optional<QString> answer = c.answer;
        // Captures live in the closure, not in the coroutine frame. `answer` is read after the
        // wait, so the closure must outlive it; `call` stays in scope until the task has ended.
        const DialogCall call = [&answerAfter, answer]() -> QCoro::Task<std::optional<QString>> {
            co_await answerAfter;
            co_return answer;
        };
        auto task = runDialogSubmit(
            dialog, button, call, [&told] { ++told; }, [&shown](const QString& message) { shown = message; });
        // The call is still waiting for the 20 ms timer here, so the button must be disabled
        // before the first suspension.
        EXPECT_FALSE(button->isEnabled()) << "the button waits while the server works";

        QPointer<QDialog> alive(dialog);
        if (c.closeWhileWaiting) {
            delete dialog;
        }
        runTask(std::move(task));

        EXPECT_EQ(told, c.openerTold ? 1 : 0);
        EXPECT_EQ(accepted, c.accepted ? 1 : 0);
        // The answer is dereferenced only in the row that expects a message, which has one.
        EXPECT_EQ(shown, c.failureShown ? *c.answer : QString());
        EXPECT_EQ(alive.isNull(), c.closeWhileWaiting);
        // The button is a child of the dialog and dies with it, so it may be read only while the
        // dialog lives.
        if (alive) {
            EXPECT_EQ(button->isEnabled(), c.buttonEnabled);
            delete dialog;
        }
    }
}

}  // namespace
