#pragma once

#include "services/request_framing.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class ProductRepository;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QTcpServer;

// The local-network service the mobile companion talks to: GET /api/inventory reads every
// product, POST /api/restock adds the quantities of a restock array. It runs on the GUI thread's
// event loop, only between startServer() and stopServer().
//
// The wire protocol is fixed by the companion, so the protections below sit around it: clients
// outside loopback and the private and link-local ranges get 403, request heads and bodies are
// capped (a body over 1 MiB is refused from its Content-Length or as it streams in, before it is
// buffered whole), malformed requests are answered 400 and closed, a head must arrive whole
// within a deadline (408), connections beyond a cap are answered 503 at once, and idle
// connections are cut.
class SyncService : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 8080;
    static constexpr qint64 kMaxBodyBytes = RequestLimits{}.maxBodyBytes;

    // The IPv4 addresses of the machine's interfaces, in interface order; may throw.
    using AddressLister = std::function<QList<QHostAddress>()>;
    using ConsoleSink = std::function<void(const QString& line)>;
    using ClientPolicy = std::function<bool(const QHostAddress& peer)>;

    SyncService(ProductRepository& repository, std::function<void()> afterRestock, Clock& clock,
                quint16 port = kDefaultPort, QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4));
    ~SyncService() override;

    // Binds when no server runs (a bind failure throws), then returns getLocalIpAndPort().
    std::optional<QString> startServer();
    // Closes the listener and cuts every open connection at once; nothing when stopped.
    void stopServer();
    // "{address}:{port}" of the first usable IPv4 address, or none. A failed interface listing
    // prints "Error getting local IP: {e}" to the console.
    std::optional<QString> getLocalIpAndPort();

    bool isRunning() const;
    quint16 port() const { return port_; }
    // A connection without traffic for this long is cut, whether idle or stuck mid-request.
    int idleTimeoutMs() const { return idleTimeoutMs_; }
    void setIdleTimeoutMs(int ms) { idleTimeoutMs_ = ms; }
    // A request head (from its first byte to its blank line) must arrive within this, however
    // steadily it trickles in.
    int headTimeoutMs() const { return headTimeoutMs_; }
    void setHeadTimeoutMs(int ms) { headTimeoutMs_ = ms; }
    // Connections served at the same time; one more is answered 503 and closed.
    int maxConnections() const { return maxConnections_; }
    void setMaxConnections(int count) { maxConnections_ = count; }

    // Where console lines go (standard output unless replaced).
    void setConsoleSink(ConsoleSink sink) { console_ = std::move(sink); }
    void setAddressLister(AddressLister lister) { addressLister_ = std::move(lister); }
    // Which peers may talk to the service; isAllowedSyncClient unless replaced.
    void setClientPolicy(ClientPolicy policy) { clientPolicy_ = std::move(policy); }

    void printLine(const QString& line) const;
    // One request-log line: time, duration, method, status and path.
    void logRequest(const QByteArray& method, int status, const QString& path, qint64 micros) const;

private:
    QHttpServerResponse _inventory();
    QHttpServerResponse _restock(const QHttpServerRequest& request);
    QHttpServerResponse _logged(const QHttpServerRequest& request,
                                const std::function<QHttpServerResponse()>& handler);

    ProductRepository& repository_;
    std::function<void()> afterRestock_;
    Clock& clock_;
    quint16 port_;
    QHostAddress bindAddress_;
    QPointer<QHttpServer> server_;
    QPointer<QTcpServer> listener_;
    ConsoleSink console_;
    AddressLister addressLister_;
    ClientPolicy clientPolicy_;
    int idleTimeoutMs_ = 30 * 1000;
    int headTimeoutMs_ = 10 * 1000;
    int maxConnections_ = 100;
};

// Loopback, 10/8, 172.16/12, 192.168/16 and link-local addresses (IPv4, or IPv6 loopback and
// link-local, including IPv4 mapped into IPv6).
bool isAllowedSyncClient(const QHostAddress& peer);

// The IPv4 addresses of every interface, interface by interface, in the order the system gives.
QList<QHostAddress> systemIpv4Addresses();
