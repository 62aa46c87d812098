#pragma once

// A sync service on a free loopback port over a fresh database, and small HTTP clients for it.

#include "test_support.h"

#include "providers/inventory_provider.h"
#include "services/sync_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <vector>

inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The given IPv4 addresses as interface addresses, one interface each, in that order.
inline QList<InterfaceAddress> interfaceAddresses(const QStringList& addresses, int prefixLength = 24)
{
    QList<InterfaceAddress> list;
    for (const QString& address : addresses) {
        InterfaceAddress a;
        a.name = a.humanName = QStringLiteral("eth%1").arg(list.size());
        a.ip = QHostAddress(address);
        a.prefixLength = prefixLength;
        list << a;
    }
    return list;
}

// A restock body of n elements, each adding q units to the product id.
inline QByteArray restockBody(int n, const QString& id, qint64 q)
{
    const QByteArray element = QStringLiteral(R"({"id":"%1","q":%2})").arg(id).arg(q).toUtf8();
    QByteArrayList elements;
    for (int i = 0; i < n; ++i) elements << element;
    return '[' + elements.join(',') + ']';
}

struct HttpAnswer {
    int status = 0; // 0 when no HTTP answer came
    QByteArray contentType;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

struct SyncFixture {
    SyncFixture() { reset(); }

    // Back to three products (one withdrawn), a fresh service on the same port, a fresh client.
    // Cheaper than a new database file for every case.
    void reset()
    {
        service.reset();
        nam = std::make_unique<QNetworkAccessManager>();
        Database& db = t.db();
        db.execute(QStringLiteral("DELETE FROM products"));
        addProduct("x", "111", "Arroz", 1, 10.0, 15.5, 1);
        addProduct("y", "222", "Frijol", 4, 20.0, 28.75, 1);
        addProduct("z", "333", "Velas", 9, 5.0, 7.0, 0);
        t.container->inventoryProvider().loadProducts();
        reloads = 0;
        console.clear();
        service = makeService(port);
    }

    std::unique_ptr<SyncService> makeService(quint16 onPort)
    {
        auto s = std::make_unique<SyncService>(
            *t.helper,
            [this](const QList<std::pair<QString, qint64>>& changes) {
                ++reloads;
                t.container->inventoryProvider().applyStockChanges(changes);
            },
            t.clock, onPort, QHostAddress(QHostAddress::LocalHost));
        s->setConsoleSink([this](const QString& line) { console << line; });
        s->setAddressLister([] { return interfaceAddresses({"192.168.1.20"}); });
        return s;
    }

    void addProduct(const QString& id, const QString& barcode, const QString& name, qint64 stock, double buy,
                    double sell, int active)
    {
        t.db().execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                      "precio_venta, activo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {id, barcode, name, stock, buy, sell, active});
    }

    qint64 stock(const QString& id)
    {
        const QList<Row> rows = t.db().query(QStringLiteral("SELECT stock FROM products WHERE id = ?"), {id});
        return rows.isEmpty() ? -999 : rows.first().value("stock").toLongLong();
    }

    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)); }

    HttpAnswer http(const QByteArray& method, const QString& path, const QByteArray& body = QByteArray())
    {
        QNetworkRequest request(url(path));
        if (!body.isNull()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = nam->sendCustomRequest(request, method, body);
        waitUntil([reply] { return reply->isFinished(); }, 10000);
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.contentType = reply->rawHeader("Content-Type");
        answer.body = reply->readAll();
        answer.error = reply->error();
        reply->deleteLater();
        return answer;
    }

    // Sends raw bytes and collects what comes back until the server closes the connection or
    // the time runs out. closed tells which.
    QByteArray raw(const QByteArray& bytes, bool* closed = nullptr, int timeoutMs = 5000)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // A refusal may come, and the connection close, before this side has written anything.
        if (!waitUntil([&] {
                return socket.state() != QAbstractSocket::HostLookupState
                    && socket.state() != QAbstractSocket::ConnectingState;
            }, timeoutMs))
            return {};
        if (socket.state() == QAbstractSocket::ConnectedState) socket.write(bytes);
        QByteArray received;
        waitUntil(
            [&] {
                received += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        received += socket.readAll();
        if (closed) *closed = socket.state() == QAbstractSocket::UnconnectedState;
        return received;
    }

    // n connections to the service once all are connected; none when they were not in time.
    std::vector<std::unique_ptr<QTcpSocket>> connections(int n)
    {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < n; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        if (!waitUntil([&] {
                return std::all_of(sockets.begin(), sockets.end(),
                                   [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
            }))
            sockets.clear();
        return sockets;
    }

    static int statusOf(const QByteArray& response)
    {
        const QList<QByteArray> parts = response.left(response.indexOf('\r')).split(' ');
        return parts.size() >= 2 ? parts[1].toInt() : 0;
    }

    TestDb t;
    quint16 port = freeLoopbackPort();
    int reloads = 0;
    QStringList console;
    std::unique_ptr<QNetworkAccessManager> nam;
    std::unique_ptr<SyncService> service;
};
