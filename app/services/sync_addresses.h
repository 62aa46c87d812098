#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// Which of the machine's addresses a phone is shown, and which phones the sync service answers.
// The choice itself is pure, over a list the system gives (systemInterfaceAddresses), so it can
// be checked against any network a shop may have.

// One IPv4 address of one of the machine's interfaces.
struct InterfaceAddress {
    QString name;       // the system's name: "wlan0", "docker0", "ethernet_32769"
    QString humanName;  // what a person reads: "Wi-Fi", "vEthernet (WSL)"; the name where there is none
    bool virtualType = false;  // the system itself reports the interface as virtual
    QHostAddress ip;
    int prefixLength = -1;     // of the netmask; -1 when unknown
    bool defaultRoute = false; // the interface carries the default route
};

// The IPv4 addresses of every interface that is up and running, loopback and link-local left
// out, interface by interface in the order the system gives, with the default route's
// interface marked where the system tells it (Linux).
QList<InterfaceAddress> systemInterfaceAddresses();

// The interfaces that carry a default route, lowest metric first, from the text of
// /proc/net/route.
QStringList defaultRouteInterfaces(const QByteArray& procNetRoute);

// A bridge, container, virtual machine or VPN adapter, told apart by the system's type or by
// the names such adapters are given. A phone on the shop's Wi-Fi cannot reach them.
bool isVirtualAdapter(const InterfaceAddress& address);

// The addresses a phone may be shown, best first: usable IPv4 addresses (not loopback, not
// link-local), those of the interface carrying the default route first, then the others in the
// system's order. Virtual adapters are left out unless nothing else remains.
QList<QHostAddress> advertisableAddresses(const QList<InterfaceAddress>& addresses);

// Whether peer (IPv4, or IPv4 mapped into IPv6) lies in the subnet of one of the addresses, by
// its netmask. Subnets wider than /8 are not taken: such a mask would open the service to
// whole swathes of the internet.
bool isInOwnSubnet(const QHostAddress& peer, const QList<InterfaceAddress>& addresses);
