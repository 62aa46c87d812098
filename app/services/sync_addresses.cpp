/*
 * Reads the machine's usable IPv4 interface addresses and, on Linux, marks the interface of the
 * lowest-metric default route in the routing table. From such a list it picks the addresses a
 * phone is shown, and it decides whether a peer lies in one of the machine's own subnets.
 * systemInterfaceAddresses builds the list with defaultRouteInterfaces. advertisableAddresses
 * filters that list with isVirtualAdapter and orders it, and isInOwnSubnet tests a peer against
 * it. Only the gathering step asks the system; the others work on whatever list they are given.
 */
#include "services/sync_addresses.h"

#include <QFile>
#include <QNetworkInterface>

#include <algorithm>
#include <map>

namespace {
bool isUsableIpv4(const QHostAddress& ip)
{
    // Loopback (127/8) and link-local (169.254/16) addresses are refused, and so is every IPv6
    // address.
    return ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() && !ip.isLinkLocal();
}
} // namespace

QStringList defaultRouteInterfaces(const QByteArray& procNetRoute)
{
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the default route
    // has destination and mask 00000000.
    std::multimap<qint64, QString> byMetric;
    const QList<QByteArray> lines = procNetRoute.split('\n');
    // Starting at 1 skips the header line. A trailing newline leaves an empty last line, which has
    // fewer than eight fields and is skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8 || fields[1] != "00000000" || fields[7] != "00000000") continue;
        bool ok = false;
        const qint64 metric = fields[6].toLongLong(&ok);
        // A route whose metric does not parse as a number is dropped.
        if (ok) byMetric.emplace(metric, QString::fromLatin1(fields[0]));
    }
    QStringList names;
    for (const auto& [metric, name] : byMetric)
        if (!names.contains(name)) names << name;
    return names;
}

QList<InterfaceAddress> systemInterfaceAddresses()
{
    QStringList defaults;
#ifdef Q_OS_LINUX
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly)) defaults = defaultRouteInterfaces(routes.readAll());
#endif
    // Elsewhere no interface is marked and the system's order decides.
    const QString preferred = defaults.value(0);
    QList<InterfaceAddress> addresses;
    for (const QNetworkInterface& netInterface : QNetworkInterface::allInterfaces()) {
        const auto flags = netInterface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : netInterface.addressEntries()) {
            if (!isUsableIpv4(entry.ip())) continue;
            InterfaceAddress address;
            address.name = netInterface.name();
            address.humanName = netInterface.humanReadableName();
            address.virtualType = netInterface.type() == QNetworkInterface::Virtual;
            address.ip = entry.ip();
            address.prefixLength = entry.prefixLength();
            address.defaultRoute = !preferred.isEmpty() && address.name == preferred;
            addresses << address;
        }
    }
    return addresses;
}

bool isVirtualAdapter(const InterfaceAddress& address)
{
    if (address.virtualType) return true;
    // Linux names of bridges, container links, virtual machine networks and VPN tunnels.
    static const char* const kNamePrefixes[] = {"docker", "br-", "veth", "virbr", "vnet", "tun", "tap", "wg",
                                                "vboxnet", "vmnet", "zt", "tailscale", "lxcbr", "lxdbr",
                                                "podman", "cni", "flannel", "utun"};
    const QString name = address.name.toLower();
    // A prefix match on the lower-cased name, so "Docker0" and "wg0" match, but a name with "tun"
    // in the middle does not.
    for (const char* prefix : kNamePrefixes)
        if (name.startsWith(QLatin1String(prefix))) return true;
    // Windows gives such adapters readable names.
    static const char* const kHumanMarks[] = {"vethernet", "virtualbox", "vmware", "hyper-v", "zerotier",
                                              "tailscale", "wireguard", "tap-windows", "openvpn", "docker", "wsl"};
    const QString human = address.humanName.toLower();
    for (const char* mark : kHumanMarks)
        if (human.contains(QLatin1String(mark))) return true;
    return false;
}

QList<QHostAddress> advertisableAddresses(const QList<InterfaceAddress>& addresses)
{
    QList<InterfaceAddress> usable;
    for (const InterfaceAddress& a : addresses)
        if (isUsableIpv4(a.ip)) usable << a;
    QList<InterfaceAddress> real;
    for (const InterfaceAddress& a : usable)
        if (!isVirtualAdapter(a)) real << a;
    // A machine reached only through such an adapter (a test network, a VPN-only office) still
    // gets an address rather than none.
    QList<InterfaceAddress> chosen = real.isEmpty() ? usable : real;
    // A stable sort keeps system order within each group. For example, [eth1, wlan0 (default),
    // eth2] becomes [wlan0, eth1, eth2].
    std::stable_sort(chosen.begin(), chosen.end(), [](const InterfaceAddress& a, const InterfaceAddress& b) {
        return a.defaultRoute && !b.defaultRoute;
    });
    QList<QHostAddress> result;
    for (const InterfaceAddress& a : chosen)
        if (!result.contains(a.ip)) result << a.ip;
    return result;
}

bool isInOwnSubnet(const QHostAddress& peer, const QList<InterfaceAddress>& addresses)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (!isV4) return false;
    // A mapped IPv6 peer is rebuilt as plain IPv4 so it compares with the IPv4 entries.
    const QHostAddress client(v4);
    return std::any_of(addresses.cbegin(), addresses.cend(), [&client](const InterfaceAddress& a) {
        return a.ip.protocol() == QAbstractSocket::IPv4Protocol && a.prefixLength >= 8 && a.prefixLength <= 32
            && client.isInSubnet(a.ip, a.prefixLength);
    });
}
