#include "services/sync_service.h"

#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "services/request_framing.h"

#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {
const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=utf-8");

// After a refusal the peer gets this long to read the answer before the connection is cut.
constexpr int kLingerMs = 2000;

// The service's own words for a refusal, the body of the answer.
QString refusalText(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Solicitud no válida");
    case 403: return QStringLiteral("Prohibido");
    case 408: return QStringLiteral("La solicitud no llegó a tiempo");
    case 413: return QStringLiteral("Contenido demasiado grande");
    case 431: return QStringLiteral("Encabezados demasiado grandes");
    case 501: return QStringLiteral("Método no implementado");
    case 503: return QStringLiteral("Servicio no disponible; intente de nuevo");
    case 505: return QStringLiteral("Versión de HTTP no admitida");
    default: return QStringLiteral("Error");
    }
}

// The status line's standard phrase, which clients may match on.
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
// Refusals are answered here, quiet or stuck connections are cut, a connection is held while its
// request is being worked on, and closed after the answer to a request that asked for it.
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
        // Idle time alone would let a request trickle in a byte at a time for as long as the peer
        // likes; the head, and then the body, each have to arrive whole within their deadline.
        for (QTimer* deadline : {&headDeadline_, &bodyDeadline_}) {
            deadline->setSingleShot(true);
            connect(deadline, &QTimer::timeout, this, [this] {
                if (!refused_) refuse(408);
            });
        }
        headDeadline_.setInterval(service->headTimeoutMs());
        bodyDeadline_.setInterval(service->bodyTimeoutMs());
        connect(socket_, &QTcpSocket::readyRead, this, [this] { beforeServer(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (refused_) closeWriteSide();
            else idle_.start();
        });
        // Forbidden peers never reach the HTTP server, so nothing else frees their socket.
        if (!allowed) connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    }

    static ConnectionGuard* of(QTcpSocket* socket)
    {
        if (!socket) return nullptr;
        // No meta-object of its own, so findChild would take any child.
        for (QObject* child : socket->children())
            if (auto* guard = dynamic_cast<ConnectionGuard*>(child)) return guard;
        return nullptr;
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

    // While its request is worked on elsewhere, nothing more of the connection is read: its
    // signals wait, so the server cannot start on a later request and answer it first. Bytes
    // still arrive into the socket's bounded buffer.
    void hold()
    {
        held_ = true;
        idle_.stop();
        socket_->blockSignals(true);
    }

    // The next answer is the last on this connection.
    bool closesAfterNextAnswer() const { return framing_.closingRequest() == answers_ + 1; }

    // An answer to the oldest unanswered request has been written: the connection is released,
    // and closed if that request asked for it.
    void answered()
    {
        ++answers_;
        const bool wasHeld = held_;
        if (held_) {
            held_ = false;
            socket_->blockSignals(false);
        }
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            cut(); // gone meanwhile; its disconnect was not heard while held
            return;
        }
        if (framing_.closingRequest() == answers_) {
            stopReading();
            lingeringClose();
            return;
        }
        idle_.start();
        // What came in while held, and the server's own call to read on after a request, were
        // not heard; the server reads on now.
        if (wasHeld && socket_->bytesAvailable() > 0)
            QMetaObject::invokeMethod(socket_, &QTcpSocket::readyRead, Qt::QueuedConnection);
    }

    // Cuts the connection at once (the server stops, or the peer went quiet).
    void cut()
    {
        held_ = false;
        socket_->blockSignals(false);
        socket_->abort();
        // The server may have detached from the socket after a parse failure, so it is freed
        // here too (a second deleteLater is harmless).
        socket_->deleteLater();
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
        follow(headDeadline_, framing_.inHead());
        follow(bodyDeadline_, framing_.inBody());
    }

    // Runs a deadline while its part of the request is arriving, and stops it once that part
    // is whole.
    static void follow(QTimer& deadline, bool arriving)
    {
        if (!arriving) deadline.stop();
        else if (!deadline.isActive()) deadline.start();
    }

    void afterServer()
    {
        if (refused_) return;
        // Whatever the server left in the buffer has been framed already.
        seen_ = socket_->bytesAvailable();
    }

    // Takes the connection from the server: nothing more is read from it.
    void stopReading()
    {
        refused_ = true;
        headDeadline_.stop();
        bodyDeadline_.stop();
        if (handedOff()) {
            QObject::disconnect(socket_, &QTcpSocket::readyRead, httpServer_, nullptr);
            if (socket_->isTransactionStarted()) socket_->commitTransaction();
        }
        socket_->readAll();
    }

    // The answer goes out followed by end-of-stream, while whatever the peer is still sending
    // is drained, so it reads the answer instead of a reset; a peer that never closes its side
    // is cut soon after.
    void lingeringClose()
    {
        socket_->flush();
        closeWriteSide();
        idle_.start(kLingerMs);
    }

    void refuse(int status)
    {
        stopReading();
        const QByteArray text = refusalText(status).toUtf8();
        socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                       + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                       + QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
        service_->logRequest(framing_.method.isEmpty() ? QByteArray("-") : framing_.method, status,
                             framing_.target.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(framing_.target),
                             0);
        lingeringClose();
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

    QTcpSocket* socket_;
    QObject* httpServer_;
    const SyncService* service_;
    RequestFraming framing_;
    QTimer idle_;
    QTimer headDeadline_;
    QTimer bodyDeadline_;
    qint64 seen_ = 0; // bytes at the front of the read buffer already framed
    qint64 answers_ = 0;
    bool attached_ = false;
    bool refused_ = false;
    bool held_ = false;
    bool writeClosed_ = false;
};

// Hands each accepted connection to the HTTP server with a guard in front of it (and behind it).
class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(QObject* httpServer, SyncService* service, SyncService::ClientPolicy policy)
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
        const bool allowed = policy_ ? policy_(socket->peerAddress()) : service_->servesClient(socket->peerAddress());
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
    SyncService* service_;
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

struct SyncService::Pending {
    Pending(QHttpServerResponder&& r, QTcpSocket* s, QByteArray m, QString p)
        : responder(std::move(r)), socket(s), method(std::move(m)), path(std::move(p))
    {
        timer.start();
    }
    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
    QByteArray method;
    QString path;
    QElapsedTimer timer;
};

SyncService::SyncService(DatabaseHelper& database, AfterRestock afterRestock, Clock& clock, quint16 port,
                         QHostAddress bindAddress)
    : database_(database), afterRestock_(std::move(afterRestock)), clock_(clock), port_(port),
      bindAddress_(std::move(bindAddress)), addressLister_(systemInterfaceAddresses)
{
    thread_.setObjectName(QStringLiteral("sync-worker"));
}

SyncService::~SyncService()
{
    stopServer();
    // A job under way finishes (a restock is committed or rolled back whole); its answer is
    // dropped with this object.
    thread_.quit();
    thread_.wait();
    // Only the connection it was given: one reopened meanwhile has its own wait already.
    if (turns_) {
        try {
            if (database_.database().handle() == turns_->window()) turns_->release();
        } catch (...) {
        }
    }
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
                      [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                          _dispatch(SyncJob{SyncJob::Kind::Inventory, {}, true}, request, std::move(responder));
                      });
        server->route(QStringLiteral("/api/restock"), QHttpServerRequest::Method::Post,
                      [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                          _dispatch(SyncJob{SyncJob::Kind::Restock, request.body(), database_.damage().isEmpty()},
                                    request, std::move(responder));
                      });
        server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            QElapsedTimer timer;
            timer.start();
            QTcpSocket* socket = responder.socket();
            ConnectionGuard* guard = ConnectionGuard::of(socket);
            QHttpServerResponse response(kTextType, QStringLiteral("Ruta no encontrada").toUtf8(),
                                         QHttpServerResponder::StatusCode::NotFound);
            if (guard && guard->closesAfterNextAnswer()) response.addHeader("Connection", "close");
            response.write(std::move(responder));
            logRequest(methodName(request.method()), 404, pathOf(request), timer.nsecsElapsed() / 1000);
            if (guard) guard->answered();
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
        if (!worker_) {
            turns_ = std::make_shared<WriteTurns>();
            turns_->attachWindow(database_.database().handle());
            worker_ = new SyncWorker(database_.path(), turns_);
            worker_->moveToThread(&thread_);
            connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
            thread_.start();
        }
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
        for (QTcpSocket* socket : listener_->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
            if (ConnectionGuard* guard = ConnectionGuard::of(socket)) guard->cut();
            else socket->abort();
        }
    }
    listener_ = nullptr;
    // Deleted from the event loop, in case a socket of it is still delivering a signal.
    server->deleteLater();
}

std::optional<QString> SyncService::getLocalIpAndPort()
{
    QList<InterfaceAddress> addresses;
    try {
        addresses = addressLister_();
    } catch (const std::exception& e) {
        printLine(QStringLiteral("Error getting local IP: %1").arg(errorText(e)));
        choices_.clear();
        return std::nullopt;
    } catch (...) {
        printLine(QStringLiteral("Error getting local IP: unknown error"));
        choices_.clear();
        return std::nullopt;
    }
    ownAddresses_ = addresses;
    ownAddressesAge_.start();
    choices_.clear();
    for (const QHostAddress& address : advertisableAddresses(addresses))
        choices_ << QStringLiteral("%1:%2").arg(address.toString()).arg(port_);
    if (choices_.isEmpty()) return std::nullopt;
    return choices_.contains(chosen_) ? chosen_ : choices_.first();
}

bool SyncService::servesClient(const QHostAddress& peer)
{
    if (isAllowedSyncClient(peer) || isInOwnSubnet(peer, ownAddresses_)) return true;
    // The machine may have joined another network since the last look-up.
    if (ownAddressesAge_.isValid() && ownAddressesAge_.elapsed() < 1000) return false;
    ownAddressesAge_.start();
    try {
        ownAddresses_ = addressLister_();
    } catch (...) {
        return false;
    }
    return isInOwnSubnet(peer, ownAddresses_);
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

void SyncService::_dispatch(SyncJob job, const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    QTcpSocket* socket = responder.socket();
    if (ConnectionGuard* guard = ConnectionGuard::of(socket)) guard->hold();
    const quint64 id = ++nextJob_;
    pending_.emplace(id, std::make_unique<Pending>(std::move(responder), socket, methodName(request.method()),
                                                   pathOf(request)));
    SyncWorker* worker = worker_;
    // The worker answers back through this object's event queue; an answer that arrives after
    // this object is gone is dropped with it (the destructor waits for the worker first).
    QMetaObject::invokeMethod(
        worker,
        [this, worker, id, job = std::move(job)] {
            const SyncAnswer answer = worker->run(job);
            QMetaObject::invokeMethod(this, [this, id, answer] { _finish(id, answer); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void SyncService::_finish(quint64 id, const SyncAnswer& answer)
{
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    const std::unique_ptr<Pending> pending = std::move(it->second);
    pending_.erase(it);
    // The stock changed whether or not the phone is still there to hear it.
    if (answer.stockChanged && afterRestock_) {
        try {
            afterRestock_(answer.changes);
        } catch (const std::exception& e) {
            printLine(QStringLiteral("Error recargando el inventario: %1").arg(errorText(e)));
        }
    }
    logRequest(pending->method, answer.status, pending->path, pending->timer.nsecsElapsed() / 1000);
    QTcpSocket* socket = pending->socket;
    ConnectionGuard* guard = ConnectionGuard::of(socket);
    if (!guard) return; // the connection was cut meanwhile
    if (socket->state() == QAbstractSocket::ConnectedState) {
        QHttpServerResponse response(answer.contentType, answer.body,
                                     QHttpServerResponder::StatusCode(answer.status));
        if (guard->closesAfterNextAnswer()) response.addHeader("Connection", "close");
        response.write(std::move(pending->responder));
    }
    guard->answered();
}
