#pragma once
// The connectivity watch: a poller that asks a probe once a second for the active connection types and
// keeps the last decided answer in `status` (absent until a check has decided).
// THREADING: main thread only; checks run as coroutines on the main thread and may overlap.
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "core/enum_names.h"

namespace sondrix::core {

enum class ConnectionStatus { connected, disconnected };
template <>
struct EnumNames<ConnectionStatus> {
    static const char* type() { return "ConnectionStatus"; }
    static constexpr EnumEntry<ConnectionStatus> kEntries[] = {{ConnectionStatus::connected, "connected"},
                                                               {ConnectionStatus::disconnected, "disconnected"}};
    static const auto& entries() { return kEntries; }
};
// "ConnectionStatus.connected" / "ConnectionStatus.disconnected"
QString toString(ConnectionStatus status);

enum class ConnectionType { none, mobile, wifi, ethernet, vpn, bluetooth, other };
template <>
struct EnumNames<ConnectionType> {
    using E = ConnectionType;
    static const char* type() { return "ConnectionType"; }
    static constexpr EnumEntry<E> kEntries[] = {
        {E::none, "none"}, {E::mobile, "mobile"},       {E::wifi, "wifi"},  {E::ethernet, "ethernet"},
        {E::vpn, "vpn"},   {E::bluetooth, "bluetooth"}, {E::other, "other"}};
    static const auto& entries() { return kEntries; }
};
// The member's name: "wifi"
QString toString(ConnectionType type);
// "[none, wifi]"
QString toString(const QList<ConnectionType>& types);

// Where the active connection types come from.
class ConnectivityProbe {
public:
    virtual ~ConnectivityProbe() = default;
    virtual QCoro::Task<QList<ConnectionType>> checkConnectivity() = 0;
};

// Reads the machine's interfaces: every interface that is up, running and not a loopback counts, by its
// type; without one the answer is [none].
class NetworkInterfaceProbe final : public ConnectivityProbe {
public:
    QCoro::Task<QList<ConnectionType>> checkConnectivity() override;
};

class ConnCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 1000;

    // Starts polling every second when `poll` is set (the first check runs a second after creation).
    explicit ConnCheck(std::unique_ptr<ConnectivityProbe> probe, bool poll = true, QObject* parent = nullptr);

    // Asks the probe once and updates the status; a failing probe is logged and leaves the status.
    QCoro::Task<> checkConnectionPlus();

    std::optional<ConnectionStatus> status;

private:
    std::unique_ptr<ConnectivityProbe> probe_;
    QTimer timer_;
};

}  // namespace sondrix::core
