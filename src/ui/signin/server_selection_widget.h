#pragma once
// The page of "/server_selection": fetches the server list once per visit, offers its servers through a
// text field with suggestions, stores the choice and leads to "/login".
// THREADING: main thread only (a widget; the fetch is a coroutine on the main thread).
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "client/server_info.h"
#include "ui/widgets/app_services.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace sondrix::ui {

// Servers whose name contains the trimmed text (compared in lower case), in list order, development servers
// left out; none for a trimmed text under 3 characters.
std::vector<client::ServerConfig> serverSuggestions(const std::vector<client::ServerConfig>& servers,
                                                    const QString& text);
// The first server whose name equals the text as typed (compared in lower case), development servers included.
std::optional<client::ServerConfig> exactServerMatch(const std::vector<client::ServerConfig>& servers,
                                                     const QString& text);

class ServerSelectionWidget : public QWidget {
    Q_OBJECT
public:
    using ServerListSource = std::function<QCoro::Task<std::vector<client::ServerConfig>>()>;

    // Without a source the published list is fetched (ServerInfoMgr::getConfigs).
    // The chosen server becomes the one the API client of `services` talks to.
    explicit ServerSelectionWidget(const AppServices& services, QWidget* parent = nullptr,
                                   ServerListSource source = {});

    enum class Phase { loading, failed, ready };
    Phase phase() const { return phase_; }
    const std::optional<client::ServerConfig>& nextSelection() const { return next_; }
    QLineEdit* serverField() const { return field_; }
    QListWidget* suggestionList() const { return suggestions_; }
    QPushButton* connectButton() const { return connect_; }
    QString bodyText() const;
    // Why the last choice could not be saved; empty when it was.
    QString saveErrorText() const;

    // Connects to the next selection; nothing without one.
    QCoro::Task<> onSubmit();

private:
    // The column with the name field, its suggestions, the connect button and the save error.
    QWidget* buildForm();
    QCoro::Task<> fetch();

    AppServices services_;
    void onTextChanged(const QString& text);
    void chooseSuggestion(int row);

    ServerListSource source_;
    Phase phase_ = Phase::loading;
    std::vector<client::ServerConfig> servers_;
    std::vector<client::ServerConfig> shown_;
    std::optional<client::ServerConfig> next_;
    QStackedWidget* body_;
    QLabel* message_;
    QLineEdit* field_;
    QListWidget* suggestions_;
    QPushButton* connect_;
    QLabel* saveError_;
};

}  // namespace sondrix::ui
