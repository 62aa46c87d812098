#include "services/sync_service.h"

#include "core/clock.h"
#include "core/errors.h"
#include "repositories/product_repository.h"
#include "services/request_framing.h"
#include "services/restock_code.h"

#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {
using json = nlohmann::ordered_json;

const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");
const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=utf-8");

// After a refusal the peer gets this long to read the answer before the connection is cut.
constexpr int kLingerMs = 2000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

// Watches one connection. The HTTP server's own parser has no size limits and on a parse failure
// silently detaches from the socket without answering. So every byte passes through here first:
// a handler connected before the server's feeds the new bytes to RequestFraming (peeking, so the
// server still reads them), and one connected after it notes what the server left unread.
// Refusals are answered here, and quiet or stuck connections are cut.
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, QObject* httpServer, bool allowed, const SyncService* service)
        : QObject(socket), socket_(socket), httpServer_(httpServer), service_(service)
    {
        framing_.forbidden = !allowed;
        idle_.setSingleShot(true);
        idle_.setInterval(service->idleTimeoutMs());
        connect(&idle_, &QTimer::timeout, this, [this] { cut(); });
        idle_.start();
        // Idle time alone would let a head trickle in a line at a time for as long as the peer
        // likes; the whole head has to arrive within this.
        headDeadline_.setSingleShot(true);
        headDeadline_.setInterval(service->headTimeoutMs());
        connect(&headDeadline_, &QTimer::timeout, this, [this] {
            if (!refused_) refuse(408);
        });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { beforeServer(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (refused_) closeWriteSide();
            else idle_.start();
        });
        // Forbidden peers never reach the HTTP server, so nothing else frees their socket.
        if (!allowed) connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    }

    // Answers at once and closes, without reading a request (too many connections).
    void refuseAtOnce(int status)
    {
        framing_.forbidden = true; // never handed to the server
        refuse(status);
    }

    // Still connected and not refused: a place taken among the connections served.
    bool serving() const { return !refused_ && socket_->state() == QAbstractSocket::ConnectedState; }

    // Connects the handler that runs after the server's own; call once the server has taken
    // the socket.
    void attachAfterServer()
    {
        if (attached_) return;
        attached_ = true;
        connect(socket_, &QTcpSocket::readyRead, this, [this] { afterServer(); });
    }

private:
    bool handedOff() const { return !framing_.forbidden; }

    void beforeServer()
    {
        idle_.start();
        if (refused_) {
            socket_->readAll(); // drained and dropped until the connection closes
            return;
        }
        QByteArray fresh;
        if (handedOff()) {
            const qint64 available = socket_->bytesAvailable();
            if (available <= seen_) return;
            fresh = socket_->peek(available).mid(seen_);
            seen_ = available;
        } else {
            fresh = socket_->readAll();
        }
        if (const int status = framing_.feed(fresh)) {
            refuse(status);
            return;
        }
        if (!framing_.inHead()) headDeadline_.stop();
        else if (!headDeadline_.isActive()) headDeadline_.start();
    }

    void afterServer()
    {
        if (refused_) return;
        // Whatever the server left in the buffer has been framed already.
        seen_ = socket_->bytesAvailable();
    }

    void refuse(int status)
    {
        refused_ = true;
        headDeadline_.stop();
        if (handedOff()) {
            QObject::disconnect(socket_, &QTcpSocket::readyRead, httpServer_, nullptr);
            if (socket_->isTransactionStarted()) socket_->commitTransaction();
        }
        socket_->readAll();
        const QByteArray reason = reasonPhrase(status);
        socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                       + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                       + QByteArray::number(reason.size()) + "\r\nConnection: close\r\n\r\n" + reason);
        service_->logRequest(framing_.method.isEmpty() ? QByteArray("-") : framing_.method, status,
                             framing_.target.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(framing_.target),
                             0);
        // Lingering close: the answer goes out followed by end-of-stream, while whatever the
        // peer is still sending is drained, so it reads the refusal instead of a reset.
        socket_->flush();
        closeWriteSide();
        idle_.start(kLingerMs);
    }

    void closeWriteSide()
    {
        if (writeClosed_ || socket_->bytesToWrite() > 0) return;
        writeClosed_ = true;
#ifdef Q_OS_WIN
        ::shutdown(SOCKET(socket_->socketDescriptor()), SD_SEND);
#else
        ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
#endif
    }

    void cut()
    {
        socket_->abort();
        // The server may have detached from the socket after a parse failure, so it is freed
        // here too (a second deleteLater is harmless).
        socket_->deleteLater();
    }

    QTcpSocket* socket_;
    QObject* httpServer_;
    const SyncService* service_;
    RequestFraming framing_;
    QTimer idle_;
    QTimer headDeadline_;
    qint64 seen_ = 0; // bytes at the front of the read buffer already framed
    bool attached_ = false;
    bool refused_ = false;
    bool writeClosed_ = false;
};

// Hands each accepted connection to the HTTP server with a guard in front of it (and behind it).
class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(QObject* httpServer, const SyncService* service, SyncService::ClientPolicy policy)
        : httpServer_(httpServer), service_(service), policy_(std::move(policy))
    {
    }

    // Connected after the HTTP server's own newConnection handler, which has taken the sockets
    // by now.
    void attachWaitingGuards()
    {
        for (const QPointer<ConnectionGuard>& guard : std::as_const(waiting_))
            if (guard) guard->attachAfterServer();
        waiting_.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const bool allowed = policy_ ? policy_(socket->peerAddress()) : isAllowedSyncClient(socket->peerAddress());
        // Never more than a request and its body in memory; the guard refuses anything larger
        // before this fills up.
        const RequestLimits limits;
        socket->setReadBufferSize(limits.maxBodyBytes + limits.maxHeadBytes + limits.maxChunkOverhead + 64 * 1024);
        // Each open connection may hold a whole request in memory.
        const int open = openConnections();
        auto* guard = new ConnectionGuard(socket, httpServer_, allowed, service_);
        guards_ << guard;
        if (open >= service_->maxConnections()) {
            guard->refuseAtOnce(503);
            return;
        }
        if (!allowed) return;
        addPendingConnection(socket);
        // The server takes the socket either right away (on pendingConnectionAvailable) or when
        // newConnection follows this call.
        if (!hasPendingConnections()) guard->attachAfterServer();
        else waiting_ << guard;
    }

private:
    // Connections still being served; refused ones are only waiting to be closed.
    int openConnections()
    {
        guards_.removeIf([](const QPointer<ConnectionGuard>& guard) { return guard.isNull(); });
        return int(std::count_if(guards_.cbegin(), guards_.cend(),
                                 [](const QPointer<ConnectionGuard>& guard) { return guard->serving(); }));
    }

    // Each dies with its socket.
    QList<QPointer<ConnectionGuard>> guards_;

    QObject* httpServer_;
    const SyncService* service_;
    SyncService::ClientPolicy policy_;
    QList<QPointer<ConnectionGuard>> waiting_;
};

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

QString pathOf(const QHttpServerRequest& request)
{
    const QUrl url = request.url();
    QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery()) path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return path;
}

json toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().toStdString();
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::Double: return value.toDouble();
    default: return value.isValid() ? json(value.toString().toStdString()) : json(nullptr);
    }
}

QString durationText(qint64 micros)
{
    const qint64 seconds = micros / 1000000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}
} // namespace

bool isAllowedSyncClient(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4); // also unwraps IPv4 mapped into IPv6
    if (isV4) {
        const QHostAddress a(v4);
        return a.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8)
            || a.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8)
            || a.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12)
            || a.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16)
            || a.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
    }
    return peer.protocol() == QAbstractSocket::IPv6Protocol && (peer.isLoopback() || peer.isLinkLocal());
}

QList<QHostAddress> systemIpv4Addresses()
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal()) continue;
            addresses << ip;
        }
    }
    return addresses;
}

SyncService::SyncService(ProductRepository& repository, std::function<void()> afterRestock, Clock& clock,
                         quint16 port, QHostAddress bindAddress)
    : repository_(repository), afterRestock_(std::move(afterRestock)), clock_(clock), port_(port),
      bindAddress_(std::move(bindAddress)), addressLister_(systemIpv4Addresses)
{
}

SyncService::~SyncService()
{
    stopServer();
}

bool SyncService::isRunning() const
{
    return !server_.isNull();
}

std::optional<QString> SyncService::startServer()
{
    if (!server_) {
        auto* server = new QHttpServer(this);
        server->route(QStringLiteral("/api/inventory"), QHttpServerRequest::Method::Get,
                      [this](const QHttpServerRequest& request) {
                          return _logged(request, [this] { return _inventory(); });
                      });
        server->route(QStringLiteral("/api/restock"), QHttpServerRequest::Method::Post,
                      [this](const QHttpServerRequest& request) {
                          return _logged(request, [this, &request] { return _restock(request); });
                      });
        server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            QElapsedTimer timer;
            timer.start();
            responder.write(QByteArrayLiteral("Route not found"), kTextType,
                            QHttpServerResponder::StatusCode::NotFound);
            logRequest(methodName(request.method()), 404, pathOf(request), timer.nsecsElapsed() / 1000);
        });

        auto* listener = new GuardedTcpServer(server, this, clientPolicy_);
        if (!listener->listen(bindAddress_, port_)) {
            const QString reason = listener->errorString();
            delete listener;
            delete server;
            throw std::runtime_error(QStringLiteral("No se pudo iniciar el servidor en el puerto %1: %2")
                                         .arg(port_)
                                         .arg(reason)
                                         .toStdString());
        }
        server->bind(listener);
        connect(listener, &QTcpServer::newConnection, listener, [listener] { listener->attachWaitingGuards(); });
        server_ = server;
        listener_ = listener;
    }
    return getLocalIpAndPort();
}

void SyncService::stopServer()
{
    if (!server_) return;
    QHttpServer* server = server_;
    server_ = nullptr;
    if (listener_) {
        listener_->close();
        for (QTcpSocket* socket : listener_->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) socket->abort();
    }
    listener_ = nullptr;
    // Deleted from the event loop, in case a socket of it is still delivering a signal.
    server->deleteLater();
}

std::optional<QString> SyncService::getLocalIpAndPort()
{
    QList<QHostAddress> addresses;
    try {
        addresses = addressLister_();
    } catch (const std::exception& e) {
        printLine(QStringLiteral("Error getting local IP: %1").arg(errorText(e)));
        return std::nullopt;
    } catch (...) {
        printLine(QStringLiteral("Error getting local IP: unknown error"));
        return std::nullopt;
    }
    for (const QHostAddress& address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback()) continue;
        const QString text = address.toString();
        if (text.startsWith(QLatin1String("169.254."))) continue;
        return QStringLiteral("%1:%2").arg(text).arg(port_);
    }
    return std::nullopt;
}

void SyncService::printLine(const QString& line) const
{
    if (console_) {
        console_(line);
        return;
    }
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void SyncService::logRequest(const QByteArray& method, int status, const QString& path, qint64 micros) const
{
    printLine(QStringLiteral("%1  %2 %3 [%4] %5")
                  .arg(timestampText(clock_.nowMicros()), durationText(micros),
                       QString::fromLatin1(method).leftJustified(7), QString::number(status), path));
}

QHttpServerResponse SyncService::_logged(const QHttpServerRequest& request,
                                         const std::function<QHttpServerResponse()>& handler)
{
    QElapsedTimer timer;
    timer.start();
    QHttpServerResponse response = handler();
    logRequest(methodName(request.method()), int(response.statusCode()), pathOf(request),
               timer.nsecsElapsed() / 1000);
    return response;
}

QHttpServerResponse SyncService::_inventory()
{
    try {
        json products = json::array();
        // Column order, so the answer reads like the table.
        static const QStringList order{"id", "codigo_barras", "nombre", "stock", "precio_compra", "precio_venta", "activo"};
        for (const Product& product : repository_.getAll()) {
            const Row row = product.toMap();
            json object = json::object();
            for (const QString& key : order)
                if (row.contains(key)) object[key.toStdString()] = toJson(row.value(key));
            for (auto it = row.begin(); it != row.end(); ++it)
                if (!order.contains(it.key())) object[it.key().toStdString()] = toJson(it.value());
            products.push_back(std::move(object));
        }
        return QHttpServerResponse(kJsonType,
                                   QByteArray::fromStdString(products.dump(-1, ' ', false, json::error_handler_t::replace)));
    } catch (const std::exception& e) {
        return QHttpServerResponse(kTextType, errorText(e).toUtf8(), QHttpServerResponse::StatusCode::InternalServerError);
    } catch (...) {
        return QHttpServerResponse(kTextType, QByteArrayLiteral("Error desconocido"),
                                   QHttpServerResponse::StatusCode::InternalServerError);
    }
}

QHttpServerResponse SyncService::_restock(const QHttpServerRequest& request)
{
    QString failure;
    try {
        const json elements = parseRestockElements(request.body().toStdString());
        const qint64 sum = applyRestockElements(elements, [this](const RestockItem& item) {
            repository_.updateStock(item.id, item.q);
        });
        if (afterRestock_) afterRestock_();
        const json answer{{"status", "success"}, {"itemsAdded", sum}};
        return QHttpServerResponse(kJsonType, QByteArray::fromStdString(answer.dump()));
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("Error desconocido");
    }
    const json error{{"error", failure.toStdString()}};
    return QHttpServerResponse(kTextType, QByteArray::fromStdString(error.dump(-1, ' ', false, json::error_handler_t::replace)),
                               QHttpServerResponse::StatusCode::InternalServerError);
}
