#pragma once
// The signed-in user's API tokens: listed, created under a name (the secret shown once, joined with the
// server's REST address) and deleted.
// THREADING: main thread only (widgets).
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "rest/model/token.h"
#include "ui/widgets/app_services.h"

class QDialog;
class QGridLayout;

namespace sondrix::ui {

// A 15-px gap, the title at font size 30 with the optional trailing control at the far end, and a divider.
QWidget* buildTitleRow(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

// "2021-03-04 08:30:00.000Z", or "-" for a token never used.
QString lastUsedText(const std::optional<rest::UtcDateTime>& lastValidated);

class APITokenListWidget : public QWidget {
    Q_OBJECT
public:
    explicit APITokenListWidget(const AppServices& services, QWidget* parent = nullptr);

    const std::vector<rest::APITokenRead>& tokens() const { return tokens_; }

    QCoro::Task<> fetchTokens();
    QCoro::Task<> deleteToken(std::size_t index);
    // With `name` the name dialog is skipped (for tests); empty: nothing happens.
    QCoro::Task<> onNewToken(std::optional<QString> name = std::nullopt);

    // The open "Token Created" dialog, or null.
    QDialog* createdDialog() const { return created_; }

signals:
    void tokensChanged();

private:
    void showTokens();
    void showCreatedToken(const QString& shown);

    AppServices services_;
    std::vector<rest::APITokenRead> tokens_;
    QGridLayout* rows_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QPointer<QDialog> created_;
};

}  // namespace sondrix::ui
