#include "services/sync_service.h"

#include "core/clock.h"
#include "core/errors.h"
#include "repositories/product_repository.h"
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

// Request heads of real clients are a few hundred bytes.
constexpr qsizetype kMaxHeadBytes = 32 * 1024;
constexpr int kMaxHeaderLines = 100;
// Chunked bodies carry framing besides their data; this bounds it.
constexpr qint64 kMaxChunkOverhead = 256 * 1024;
constexpr qsizetype kMaxChunkLine = 1024;
// After a refusal the peer gets this long to read the answer before the connection is cut.
constexpr int kLingerMs = 2000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Follows the framing of each request on a connection as its bytes arrive, before the HTTP
// server's own parser buffers them, so oversized or malformed requests are refused early.
class RequestFraming {
public:
    // A refusal status, or 0 to go on.
    int feed(QByteArrayView data)
    {
        qsizetype i = 0;
        while (i < data.size()) {
            const int status = step(data, i);
            if (status) return status;
        }
        return 0;
    }

    bool forbidden = false; // refuse once the head is read
    QByteArray method;
    QByteArray target;

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer };

    // Consumes some bytes from data at i; returns a refusal status or 0.
    int step(QByteArrayView data, qsizetype& i)
    {
        if (state_ == State::Body || state_ == State::ChunkData) {
            const qint64 n = qMin<qint64>(remaining_, data.size() - i);
            i += n;
            remaining_ -= n;
            requestBytes_ += n;
            if (remaining_ == 0) {
                if (state_ == State::Body) finishRequest();
                else state_ = State::ChunkDataEnd;
            }
            return 0;
        }
        // Line-based states.
        const qsizetype newline = data.indexOf('\n', i);
        const qsizetype end = newline < 0 ? data.size() : newline + 1;
        line_.append(data.sliced(i, end - i));
        requestBytes_ += end - i;
        i = end;
        const qsizetype lineCap = state_ == State::ChunkSize || state_ == State::ChunkDataEnd ? kMaxChunkLine
                                                                                              : kMaxHeadBytes;
        if (state_ == State::Head && requestBytes_ > kMaxHeadBytes) return 431;
        if (line_.size() > lineCap) return state_ == State::Head || state_ == State::Trailer ? 431 : 400;
        if (state_ != State::Head && requestBytes_ > SyncService::kMaxBodyBytes + kMaxHeadBytes + kMaxChunkOverhead)
            return 413;
        if (newline < 0) return 0;
        QByteArray line = line_;
        line_.clear();
        line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        return onLine(line);
    }

    int onLine(const QByteArray& line)
    {
        switch (state_) {
        case State::Head:
            if (method.isEmpty()) {
                if (line.isEmpty()) return 0; // blank lines before a request are allowed
                return requestLine(line);
            }
            if (!line.isEmpty()) return headerLine(line);
            return endOfHead();
        case State::ChunkSize: {
            // Hex digits first, then optional blanks and extensions, as the server's parser wants.
            QByteArray size = line;
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0) size.truncate(semicolon);
            while (size.endsWith(' ') || size.endsWith('\t')) size.chop(1);
            for (char c : size)
                if (!std::isxdigit(uchar(c))) return 400;
            bool ok = false;
            const qint64 n = size.size() <= 15 ? size.toLongLong(&ok, 16) : 0;
            if (!ok) return size.size() > 15 ? 413 : 400;
            if (n == 0) {
                state_ = State::Trailer;
                return 0;
            }
            bodyBytes_ += n;
            if (bodyBytes_ > SyncService::kMaxBodyBytes) return 413;
            remaining_ = n;
            state_ = State::ChunkData;
            return 0;
        }
        case State::ChunkDataEnd:
            if (!line.isEmpty()) return 400;
            state_ = State::ChunkSize;
            return 0;
        case State::Trailer:
            // The server's parser does not read trailer fields, so none are let through.
            if (!line.isEmpty()) return 400;
            finishRequest();
            return 0;
        case State::Body:
        case State::ChunkData: break;
        }
        return 0;
    }

    int requestLine(const QByteArray& line)
    {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) return 400;
        for (char c : parts[0])
            if (c < 'A' || c > 'Z') return 400;
        static const QList<QByteArray> known{"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};
        method = parts[0];
        target = parts[1];
        for (char c : target)
            if (c < 0x21 || c > 0x7e) return 400;
        if (!target.startsWith('/') && !target.startsWith("http://")) return 400;
        if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return parts[2].startsWith("HTTP/") ? 505 : 400;
        if (!known.contains(method)) return 501;
        return 0;
    }

    int headerLine(const QByteArray& line)
    {
        if (++headerLines_ > kMaxHeaderLines) return 431;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return 400; // also refuses folded continuation lines
        const QByteArray name = line.left(colon);
        for (char c : name)
            if (!isTokenChar(c)) return 400;
        const QByteArray value = line.mid(colon + 1).trimmed();
        for (char c : value)
            if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f) return 400;
        const QByteArray lower = name.toLower();
        if (lower == "content-length") {
            bool ok = false;
            for (char c : value)
                if (c < '0' || c > '9') return 400;
            const qint64 length = value.size() <= 18 ? value.toLongLong(&ok) : 0;
            if (value.size() > 18) return 413;
            if (!ok || (contentLength_ >= 0 && contentLength_ != length)) return 400;
            contentLength_ = length;
        } else if (lower == "transfer-encoding") {
            if (value.toLower() != "chunked" || chunked_) return 501;
            chunked_ = true;
        }
        return 0;
    }

    int endOfHead()
    {
        if (chunked_ && contentLength_ >= 0) return 400;
        if (forbidden) return 403;
        if (contentLength_ > SyncService::kMaxBodyBytes) return 413;
        if (chunked_) {
            state_ = State::ChunkSize;
        } else if (contentLength_ > 0) {
            remaining_ = contentLength_;
            state_ = State::Body;
        } else {
            finishRequest();
        }
        return 0;
    }

    void finishRequest()
    {
        state_ = State::Head;
        line_.clear();
        method.clear();
        target.clear();
        remaining_ = 0;
        contentLength_ = -1;
        chunked_ = false;
        bodyBytes_ = 0;
        requestBytes_ = 0;
        headerLines_ = 0;
    }

    State state_ = State::Head;
    QByteArray line_;
    qint64 remaining_ = 0;
    qint64 contentLength_ = -1;
    bool chunked_ = false;
    qint64 bodyBytes_ = 0;
    qint64 requestBytes_ = 0;
    int headerLines_ = 0;
};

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
        connect(socket_, &QTcpSocket::readyRead, this, [this] { beforeServer(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (refused_) closeWriteSide();
            else idle_.start();
        });
        // Forbidden peers never reach the HTTP server, so nothing else frees their socket.
        if (!allowed) connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    }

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
        if (const int status = framing_.feed(fresh)) refuse(status);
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
        socket->setReadBufferSize(SyncService::kMaxBodyBytes + kMaxHeadBytes + kMaxChunkOverhead + 64 * 1024);
        auto* guard = new ConnectionGuard(socket, httpServer_, allowed, service_);
        if (!allowed) return;
        addPendingConnection(socket);
        // The server takes the socket either right away (on pendingConnectionAvailable) or when
        // newConnection follows this call.
        if (!hasPendingConnections()) guard->attachAfterServer();
        else waiting_ << guard;
    }

private:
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
