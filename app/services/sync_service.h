#pragma once

#include "services/request_framing.h"
#include "services/sync_addresses.h"
#include "services/sync_worker.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class Clock;
class DatabaseHelper;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpServer;
class QTcpSocket;

// The local-network service the mobile companion talks to: GET /api/inventory reads every
// product, POST /api/restock adds the quantities of a restock array. It runs on the GUI thread's
// event loop, only between startServer() and stopServer(); the database work of every request
// runs on a worker thread with a connection of its own (SyncWorker), so the window never waits
// for a phone. A connection waits for its answer before its next request is read, so answers
// keep their order.
//
// The wire protocol is fixed by the companion, so the protections below sit around it: clients
// outside loopback, the private and link-local ranges and the subnets of the machine's own
// interfaces get 403, request heads and bodies are capped (a body over 1 MiB is refused from its
// Content-Length or as it streams in, before it is buffered whole), malformed requests are
// answered 400 and closed, a head and then a body must each arrive whole within a deadline (408),
// connections beyond a cap are answered 503 at once, and idle connections are cut. A request
// that asks to close ("Connection: close", or HTTP/1.0 without keep-alive) is answered and
// closed.
class SyncService : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 8080;
    static constexpr qint64 kMaxBodyBytes = RequestLimits{}.maxBodyBytes;

    // The IPv4 addresses of the machine's interfaces, in interface order; may throw.
    using AddressLister = std::function<QList<InterfaceAddress>()>;
    using ConsoleSink = std::function<void(const QString& line)>;
    using ClientPolicy = std::function<bool(const QHostAddress& peer)>;

    // Runs on this object's thread after every committed restock, with what it added:
    // (product id, units).
    using AfterRestock = std::function<void(const QList<std::pair<QString, qint64>>& changes)>;

    SyncService(DatabaseHelper& database, AfterRestock afterRestock, Clock& clock,
                quint16 port = kDefaultPort, QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4));
    ~SyncService() override;

    // Binds when no server runs (a bind failure throws), then returns getLocalIpAndPort().
    std::optional<QString> startServer();
    // Closes the listener and cuts every open connection at once; nothing when stopped.
    void stopServer();
    // "{address}:{port}" of the address a phone is shown, or none: the one chosen with
    // chooseAddress() while it is still offered, else the best of advertisableAddresses(). A
    // failed interface listing prints "Error getting local IP: {e}" to the console.
    std::optional<QString> getLocalIpAndPort();
    // Every "{address}:{port}" the last look-up offered, best first.
    const QStringList& addressChoices() const { return choices_; }
    // Picks one of addressChoices() to be shown from now on.
    void chooseAddress(const QString& addressAndPort) { chosen_ = addressAndPort; }

    bool isRunning() const;
    quint16 port() const { return port_; }
    // A connection without traffic for this long is cut, whether idle or stuck mid-request.
    int idleTimeoutMs() const { return idleTimeoutMs_; }
    void setIdleTimeoutMs(int ms) { idleTimeoutMs_ = ms; }
    // A request head (from its first byte to its blank line) must arrive within this, however
    // steadily it trickles in.
    int headTimeoutMs() const { return headTimeoutMs_; }
    void setHeadTimeoutMs(int ms) { headTimeoutMs_ = ms; }
    // A request body (from the end of its head to its last byte) must arrive within this.
    int bodyTimeoutMs() const { return bodyTimeoutMs_; }
    void setBodyTimeoutMs(int ms) { bodyTimeoutMs_ = ms; }
    // Connections served at the same time; one more is answered 503 and closed.
    int maxConnections() const { return maxConnections_; }
    void setMaxConnections(int count) { maxConnections_ = count; }

    // Where console lines go (standard output unless replaced).
    void setConsoleSink(ConsoleSink sink) { console_ = std::move(sink); }
    void setAddressLister(AddressLister lister) { addressLister_ = std::move(lister); }
    // Which peers may talk to the service: isAllowedSyncClient, or the subnet of one of the
    // machine's addresses, unless replaced.
    void setClientPolicy(ClientPolicy policy) { clientPolicy_ = std::move(policy); }
    // Whether the default policy serves peer; the interfaces are looked up again, at most once a
    // second, before a peer outside every known subnet is refused.
    bool servesClient(const QHostAddress& peer);

    void printLine(const QString& line) const;
    // One request-log line: time, duration, method, status and path.
    void logRequest(const QByteArray& method, int status, const QString& path, qint64 micros) const;

    // Jobs handed to the worker and not answered yet.
    int pendingJobs() const { return int(pending_.size()); }

private:
    struct Pending;
    void _dispatch(SyncJob job, const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void _finish(quint64 id, const SyncAnswer& answer);

    DatabaseHelper& database_;
    AfterRestock afterRestock_;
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
    int bodyTimeoutMs_ = 15 * 1000;
    int maxConnections_ = 100;
    QStringList choices_;
    QString chosen_;
    QList<InterfaceAddress> ownAddresses_;
    QElapsedTimer ownAddressesAge_;
    QThread thread_;
    SyncWorker* worker_ = nullptr;
    std::shared_ptr<WriteTurns> turns_;
    quint64 nextJob_ = 0;
    std::unordered_map<quint64, std::unique_ptr<Pending>> pending_;
};

// Loopback, 10/8, 172.16/12, 192.168/16 and link-local addresses (IPv4, or IPv6 loopback and
// link-local, including IPv4 mapped into IPv6).
bool isAllowedSyncClient(const QHostAddress& peer);

