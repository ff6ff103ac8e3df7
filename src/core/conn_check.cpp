/*
 * Reduces the machine's network interfaces to a list of connection types, and that list to a
 * connected or disconnected status. A timer starts each check, which awaits the probe and then
 * writes `status` if the answer decides it. A probe error or an undecided answer leaves the
 * previous status in place. The object may be destroyed while a check is suspended, so a check
 * looks for that before it writes.
 */
#include "core/conn_check.h"

#include <iostream>

#include <QNetworkInterface>
#include <QPointer>
#include <QStringList>

#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"

namespace sondrix::core {

// Carries the type name as a prefix, unlike the ConnectionType overload, which gives the bare
// member name.
QString toString(ConnectionStatus status)
{
    return printEnum(status);
}

QString toString(ConnectionType type)
{
    return enumName(type);
}

QString toString(const QList<ConnectionType>& types)
{
    QStringList names;
    for (ConnectionType t : types) {
        names << toString(t);
    }
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

namespace {
// Several interface kinds share one answer, and every virtual interface counts as vpn. Kinds not
// listed become `other`; `none` and `bluetooth` do not come from here.
ConnectionType typeOf(QNetworkInterface::InterfaceType type)
{
    switch (type) {
        case QNetworkInterface::Ethernet:
        case QNetworkInterface::Fddi:
            return ConnectionType::ethernet;
        case QNetworkInterface::Wifi:
            return ConnectionType::wifi;
        case QNetworkInterface::Ieee80216:
        case QNetworkInterface::Phonet:
            return ConnectionType::mobile;
        case QNetworkInterface::Virtual:
            return ConnectionType::vpn;
        default:
            return ConnectionType::other;
    }
}
}  // namespace

QCoro::Task<QList<ConnectionType>> NetworkInterfaceProbe::checkConnectivity()
{
    QList<ConnectionType> types;
    // Both flags are required: comparing the masked flags with `wanted` rejects an interface that
    // is up but not running.
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if ((flags & wanted) != wanted || flags.testFlag(QNetworkInterface::IsLoopBack) ||
            iface.type() == QNetworkInterface::Loopback) {
            continue;
        }
        const ConnectionType t = typeOf(iface.type());
        // Two Ethernet ports give one entry; the order is that of the first interface of each
        // type.
        if (!types.contains(t)) {
            types << t;
        }
    }
    // The answer is never an empty list, so a machine with no usable interface reads as
    // disconnected.
    if (types.isEmpty()) {
        types << ConnectionType::none;
    }
    co_return types;
}

ConnCheck::ConnCheck(std::unique_ptr<ConnectivityProbe> probe, bool poll, QObject* parent)
    : QObject(parent), probe_(std::move(probe))
{
    timer_.setInterval(pollIntervalMs);
    // Ticks do not wait for the previous check; the one that finishes last decides.
    connect(&timer_, &QTimer::timeout, this, [this] { detach(checkConnectionPlus()); });
    if (poll) {
        timer_.start();
    }
}

QCoro::Task<> ConnCheck::checkConnectionPlus()
{
    // Guards the time across the co_await: `this` may be gone when the coroutine resumes, and the
    // QPointer is then null.
    QPointer<ConnCheck> self(this);
    QList<ConnectionType> types;
    try {
        types = co_await probe_->checkConnectivity();
    } catch (...) {
        // The message carries error and trace itself; the empty trace keeps the printer from adding frames.
        logger().error(QStringLiteral("Error checking connectivity: ") + currentExceptionText() + QLatin1Char('\n') +
                           StackTrace::capture().toString(),
                       std::nullopt, StackTrace());
        co_return;
    }
    // Must come before `status` is touched. The catch branch above uses no member after the await
    // and needs no such test.
    if (!self) {
        co_return;
    }
    if (types.size() == 1 && types.front() == ConnectionType::none) {
        status = ConnectionStatus::disconnected;
        co_return;
    }
    // One real type is enough: [none, wifi] means connected.
    for (ConnectionType t : types) {
        if (t != ConnectionType::none) {
            status = ConnectionStatus::connected;
            co_return;
        }
    }
    // Reached with an empty list or with `none` repeated; `status` keeps its earlier value.
    std::cout << (QStringLiteral("Other connection types detected: ") + toString(types)).toStdString() << std::endl;
}

}  // namespace sondrix::core
