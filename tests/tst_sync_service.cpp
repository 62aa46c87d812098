// The sync service as the mobile companion meets it: the real server on a loopback port, driven
// by a real HTTP client and by raw sockets for what a normal client would never send.
#include "sync_fixture.h"

#include "core/errors.h"
#include "providers/sync_provider.h"

#include <QtTest>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <vector>

using json = nlohmann::ordered_json;

class TestSyncService : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (f) f->reset();
        else f = std::make_unique<SyncFixture>();
        QCOMPARE(f->service->startServer(), QStringLiteral("192.168.1.20:%1").arg(f->port));
    }
    // Cases that break the database start the next one on a new file.
    void cleanup()
    {
        if (QTest::currentTestFailed() || brokeDatabase) f.reset();
        brokeDatabase = false;
    }

    void inventoryListsEveryProductByName()
    {
        const HttpAnswer a = f->http("GET", "/api/inventory");
        QCOMPARE(a.status, 200);
        QCOMPARE(a.contentType, QByteArray("application/json; charset=utf-8"));
        QCOMPARE(a.body, QByteArray(R"([{"id":"x","codigo_barras":"111","nombre":"Arroz","stock":1,"precio_compra":10.0,)"
                                    R"("precio_venta":15.5,"activo":1},{"id":"y","codigo_barras":"222","nombre":"Frijol",)"
                                    R"("stock":4,"precio_compra":20.0,"precio_venta":28.75,"activo":1},{"id":"z",)"
                                    R"("codigo_barras":"333","nombre":"Velas","stock":9,"precio_compra":5.0,)"
                                    R"("precio_venta":7.0,"activo":0}])"));
        // A query string does not change the route.
        QCOMPARE(f->http("GET", "/api/inventory?since=1").status, 200);
    }

    void inventoryFailureIsPlainText()
    {
        f->t.db().executeScript(QStringLiteral("DROP TABLE products"));
        brokeDatabase = true;
        const HttpAnswer a = f->http("GET", "/api/inventory");
        QCOMPARE(a.status, 500);
        QVERIFY(a.contentType.startsWith("text/plain"));
        QVERIFY2(a.body.contains("no such table"), a.body.constData());
    }

    void restockSums_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("itemsAdded");
        QTest::addColumn<qint64>("stockX");
        QTest::addColumn<qint64>("stockY");
        QTest::newRow("empty array still reloads") << QByteArray("[]") << qint64(0) << qint64(1) << qint64(4);
        QTest::newRow("sum over an unknown id")
            << QByteArray(R"([{"id":"x","q":5},{"id":"y","q":-2},{"id":"nadie","q":4}])") << qint64(7) << qint64(6)
            << qint64(2);
        QTest::newRow("same id twice, below zero") << QByteArray(R"([{"id":"y","q":-3},{"id":"y","q":-3}])")
                                                   << qint64(-6) << qint64(1) << qint64(-2);
    }
    void restockSums()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, itemsAdded);
        QFETCH(qint64, stockX);
        QFETCH(qint64, stockY);
        const HttpAnswer a = f->http("POST", "/api/restock", body);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.contentType, QByteArray("application/json; charset=utf-8"));
        QCOMPARE(a.body, QByteArray(R"({"status":"success","itemsAdded":)") + QByteArray::number(itemsAdded) + "}");
        QCOMPARE(f->stock("x"), stockX);
        QCOMPARE(f->stock("y"), stockY);
        QCOMPARE(f->reloads, 1);
        // The reload reached the list the screens watch.
        const auto& products = f->t.container->inventoryProvider().value().value();
        QCOMPARE(products.at(0).stock, stockX);
        QCOMPARE(products.at(1).stock, stockY);
    }

    void restockFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("stockX");
        QTest::newRow("fractional q as the second element")
            << QByteArray(R"([{"id":"x","q":5},{"id":"y","q":2.5}])") << "elemento 2 debe ser un número entero"
            << qint64(6);
        QTest::newRow("not JSON") << QByteArray("hola") << "no es JSON válido" << qint64(1);
        QTest::newRow("empty body") << QByteArray("") << "no es JSON válido" << qint64(1);
        QTest::newRow("not an array") << QByteArray(R"({"id":"x","q":5})") << "lista JSON" << qint64(1);
        QTest::newRow("element not an object") << QByteArray(R"([{"id":"x","q":5},"y"])") << "elemento 2 no es un objeto"
                                               << qint64(6);
        QTest::newRow("q past 64 bits") << QByteArray(R"([{"id":"x","q":18446744073709551615}])") << "64 bits" << qint64(1);
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"id\":\"\xff\",\"q\":1}]") << "no es JSON válido" << qint64(1);
    }
    void restockFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(qint64, stockX);
        const HttpAnswer a = f->http("POST", "/api/restock", body);
        QCOMPARE(a.status, 500);
        QVERIFY(a.contentType.startsWith("text/plain"));
        const json error = json::parse(a.body.toStdString());
        QCOMPARE(error.size(), std::size_t(1));
        const QString text = QString::fromStdString(error.at("error").get<std::string>());
        QVERIFY2(text.startsWith("Exception: ") && text.contains(message), qPrintable(text));
        QCOMPARE(f->stock("x"), stockX);
        QCOMPARE(f->reloads, 0);
    }

    void plainCurl()
    {
        // curl as a phone would use it; a body over 1 KiB makes it ask "Expect: 100-continue".
        auto curl = [this](const QStringList& args) {
            QProcess process;
            process.start("curl", QStringList{"-s", "-S", "--max-time", "10", "-w", "\n%{http_code}"} + args);
            waitUntil([&] { return process.state() == QProcess::NotRunning; }, 15000);
            return QString::fromUtf8(process.readAllStandardOutput()).split('\n');
        };
        QStringList out = curl({f->url("/api/inventory").toString()});
        QCOMPARE(out.last(), "200");
        QVERIFY(out.first().startsWith(R"([{"id":"x")"));

        const QString body = R"([{"id":"x","q":4},{"id":"y","q":1}])" + QString(2000, ' ');
        out = curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary", body,
                    f->url("/api/restock").toString()});
        QCOMPARE(out.last(), "200");
        QCOMPARE(out.first(), R"({"status":"success","itemsAdded":5})");
        QCOMPARE(f->stock("x"), 5);

        // Over the limit: refused at once from the announced length.
        const QString big = QDir(dir.path()).filePath("big.json");
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[" + QByteArray(2 << 20, ' ') + "]");
        file.close();
        out = curl({"-X", "POST", "--data-binary", "@" + big, f->url("/api/restock").toString()});
        QCOMPARE(out.last(), "413");
        QCOMPARE(f->reloads, 1);
    }

    void otherRoutesAreNotFound_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("GET another path") << QByteArray("GET") << "/api/otra";
        QTest::newRow("POST to the inventory") << QByteArray("POST") << "/api/inventory";
        QTest::newRow("GET the restock route") << QByteArray("GET") << "/api/restock";
        QTest::newRow("trailing slash") << QByteArray("GET") << "/api/inventory/";
        QTest::newRow("longer path") << QByteArray("GET") << "/api/inventoryx";
        QTest::newRow("root") << QByteArray("GET") << "/";
        QTest::newRow("DELETE") << QByteArray("DELETE") << "/api/inventory";
    }
    void otherRoutesAreNotFound()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        const HttpAnswer a = f->http(method, path, method == "POST" ? QByteArray("[]") : QByteArray());
        QCOMPARE(a.status, 404);
        QCOMPARE(a.body, QByteArray("Route not found"));
        QCOMPARE(f->reloads, 0);
        QCOMPARE(f->console.size(), 1);
        QVERIFY2(f->console.first().contains(QStringLiteral("[404] ") + path), qPrintable(f->console.first()));
    }

    void requestLog()
    {
        f->http("GET", "/api/inventory");
        f->http("POST", "/api/restock", "[]");
        f->http("POST", "/api/restock", "x");
        QCOMPARE(f->console.size(), 3);
        QVERIFY2(f->console[0].startsWith("2024-03-05T14:07:09.120  0:00:00."), qPrintable(f->console[0]));
        QVERIFY(f->console[0].endsWith("GET     [200] /api/inventory"));
        QVERIFY(f->console[1].endsWith("POST    [200] /api/restock"));
        QVERIFY(f->console[2].endsWith("POST    [500] /api/restock"));
    }

    void connectionsAreReused()
    {
        // Several requests on one kept-alive connection: the guard follows each one.
        for (int i = 0; i < 6; ++i) {
            const HttpAnswer a = i % 2 ? f->http("GET", "/api/inventory")
                                       : f->http("POST", "/api/restock", R"([{"id":"x","q":1}])");
            QCOMPARE(a.status, 200);
        }
        QCOMPARE(f->stock("x"), 4);
    }

    void chunkedBodyIsAccepted()
    {
        const QByteArray request = "POST /api/restock HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "a;ext=1\r\n[{\"id\":\"x\"\r\n8\r\n,\"q\":2}]\r\n0\r\n\r\n";
        const QByteArray answer = f->raw(request);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(answer.endsWith(R"({"status":"success","itemsAdded":2})"));
        QCOMPARE(f->stock("x"), 3);
    }

    void bodyLimit()
    {
        // Exactly 1 MiB passes.
        QByteArray body = "[" + QByteArray(SyncService::kMaxBodyBytes - 2, ' ') + "]";
        QCOMPARE(f->http("POST", "/api/restock", body).status, 200);

        // One byte more is refused from the head alone: the body is never sent, let alone read.
        bool closed = false;
        QByteArray answer = f->raw("POST /api/restock HTTP/1.1\r\nHost: a\r\nContent-Length: 1048577\r\n\r\n[", &closed);
        QCOMPARE(SyncFixture::statusOf(answer), 413);
        QVERIFY(closed);

        // A chunked body is counted as it streams in.
        QByteArray chunked = "POST /api/restock HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < 20; ++i) chunked += "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n";
        answer = f->raw(chunked, &closed);
        QCOMPARE(SyncFixture::statusOf(answer), 413);
        QVERIFY(closed);

        // A real client sending 3 MiB gets the refusal or a cut connection, never a restock.
        const HttpAnswer big = f->http("POST", "/api/restock", R"([{"id":"x","q":1})" + QByteArray(3 << 20, ' ') + "]");
        QVERIFY(big.status == 413 || big.error != QNetworkReply::NoError);
        QCOMPARE(f->stock("x"), 1);
        QCOMPARE(f->reloads, 1);

        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
        QVERIFY(f->console.filter("[413]").size() >= 2);
    }

    void malformedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("garbage request line") << QByteArray("GARBAGE\r\n\r\n") << 400;
        QTest::newRow("binary noise") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15) << 400;
        QTest::newRow("lower-case method") << QByteArray("get /api/inventory HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("unknown method") << QByteArray("BREW /api/inventory HTTP/1.1\r\n\r\n") << 501;
        QTest::newRow("unknown version") << QByteArray("GET /api/inventory HTTP/9.9\r\n\r\n") << 505;
        QTest::newRow("space in target") << QByteArray("GET /api/inv entory HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("header without colon") << QByteArray("GET /api/inventory HTTP/1.1\r\nHost a\r\n\r\n") << 400;
        QTest::newRow("folded header") << QByteArray("GET /api/inventory HTTP/1.1\r\nX: a\r\n b\r\n\r\n") << 400;
        QTest::newRow("control byte in value") << QByteArray("GET /api/inventory HTTP/1.1\r\nX: a\x01\r\n\r\n") << 400;
        QTest::newRow("bad length") << QByteArray("POST /api/restock HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
        QTest::newRow("two lengths") << QByteArray("POST /api/restock HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n[]")
                                     << 400;
        QTest::newRow("length and chunked")
            << QByteArray("POST /api/restock HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n") << 400;
        QTest::newRow("unknown coding") << QByteArray("POST /api/restock HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n") << 501;
        QTest::newRow("blank before chunk size")
            << QByteArray("POST /api/restock HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n 2\r\n[]\r\n0\r\n\r\n") << 400;
        QTest::newRow("trailer field")
            << QByteArray("POST /api/restock HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\nX: y\r\n\r\n") << 400;
        QTest::newRow("bad chunk size")
            << QByteArray("POST /api/restock HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << 400;
        QTest::newRow("huge length") << QByteArray("POST /api/restock HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n")
                                     << 413;
        QTest::newRow("endless head") << "GET /api/inventory HTTP/1.1\r\n" + QByteArray(40000, 'X') << 431;
        QTest::newRow("too many headers") << "GET /api/inventory HTTP/1.1\r\n" + QByteArray("A: b\r\n").repeated(150) + "\r\n"
                                          << 431;
    }
    void malformedRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        bool closed = false;
        const QByteArray answer = f->raw(request, &closed);
        QCOMPARE(SyncFixture::statusOf(answer), status);
        QVERIFY(closed);
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
        QCOMPARE(f->stock("x"), 1);
    }

    void pipelinedRequests()
    {
        // Sent back to back in one piece: the server itself stops after the first.
        bool closed = false;
        const QByteArray answer =
            f->raw("POST /api/restock HTTP/1.1\r\nHost: a\r\nContent-Length: 18\r\n\r\n[{\"id\":\"x\",\"q\":2}]"
                   "GET /api/nada HTTP/1.1\r\nHost: a\r\n\r\n"
                   "GET /api/inventory HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
                   &closed, 3000);
        QCOMPARE(answer.count("HTTP/1.1 "), 3);
        QVERIFY(answer.contains("HTTP/1.1 404"));
        QVERIFY(answer.contains(R"("stock":3)"));
        QCOMPARE(f->stock("x"), 3);
    }

    void stalledConnectionsAreCut()
    {
        f->service->stopServer();
        f->service->setIdleTimeoutMs(300);
        f->service->startServer();
        // Half a request, and a connection that never says anything: both are cut once quiet.
        QTcpSocket half, silent;
        half.connectToHost(QHostAddress::LocalHost, f->port);
        silent.connectToHost(QHostAddress::LocalHost, f->port);
        QVERIFY(waitUntil([&] {
            return half.state() == QAbstractSocket::ConnectedState && silent.state() == QAbstractSocket::ConnectedState;
        }));
        half.write("POST /api/restock HTTP/1.1\r\nContent-Length: 50\r\n\r\n[{\"id\":");
        QVERIFY(waitUntil([&] {
            return half.state() == QAbstractSocket::UnconnectedState && silent.state() == QAbstractSocket::UnconnectedState;
        }, 3000));
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
    }

    void stalledClientsDoNotBlockOthers()
    {
        // Half a request left hanging, and a connection that never says anything.
        QTcpSocket half, silent;
        half.connectToHost(QHostAddress::LocalHost, f->port);
        silent.connectToHost(QHostAddress::LocalHost, f->port);
        QVERIFY(waitUntil([&] { return half.state() == QAbstractSocket::ConnectedState; }));
        half.write("POST /api/restock HTTP/1.1\r\nContent-Length: 50\r\n\r\n[{\"id\":");
        QVERIFY(waitUntil([&] { return half.bytesToWrite() == 0; }));
        QCOMPARE(f->http("POST", "/api/restock", R"([{"id":"x","q":2}])").status, 200);
        QCOMPARE(f->stock("x"), 3);
    }

    void headMustArriveWithinItsDeadline()
    {
        f->service->stopServer();
        f->service->setHeadTimeoutMs(600);
        f->service->startServer();
        // A header line every 150 ms keeps the connection busy, but the head never ends.
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, f->port);
        QVERIFY(waitUntil([&] { return slow.state() == QAbstractSocket::ConnectedState; }));
        slow.write("POST /api/restock HTTP/1.1\r\n");
        QByteArray answer;
        int lines = 0;
        for (; lines < 40 && slow.state() == QAbstractSocket::ConnectedState; ++lines) {
            waitUntil([&] {
                answer += slow.readAll();
                return slow.state() != QAbstractSocket::ConnectedState;
            }, 150);
            if (slow.state() == QAbstractSocket::ConnectedState) slow.write("X-Goteo: a\r\n");
        }
        answer += slow.readAll();
        QVERIFY2(lines < 40, "the trickling head was never cut");
        QCOMPARE(SyncFixture::statusOf(answer), 408);
        QVERIFY(f->console.last().endsWith(QLatin1String("POST    [408] /api/restock")));

        // The clock runs per request: a kept-alive connection may rest longer than the deadline
        // between two requests, and a head split into a few pieces in time passes.
        QTcpSocket patient;
        patient.connectToHost(QHostAddress::LocalHost, f->port);
        QVERIFY(waitUntil([&] { return patient.state() == QAbstractSocket::ConnectedState; }));
        QByteArray replies;
        for (int request = 0; request < 2; ++request) {
            for (const char* piece : {"GET /api/inventory HTTP/1.1\r\n", "Host: a\r\n", "\r\n"}) {
                patient.write(piece);
                QTest::qWait(100);
            }
            QVERIFY(waitUntil([&] {
                replies += patient.readAll();
                return replies.count("HTTP/1.1 200") == request + 1 && replies.endsWith("]");
            }));
            QTest::qWait(900);
        }
        QCOMPARE(patient.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(f->stock("x"), 1);
    }

    void connectionsBeyondTheCapAreAnsweredAndClosed()
    {
        f->service->stopServer();
        f->service->setMaxConnections(3);
        f->service->startServer();
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, f->port);
        }
        QVERIFY(waitUntil([&] {
            return std::all_of(held.begin(), held.end(),
                               [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
        }));
        bool closed = false;
        const QByteArray refused = f->raw("POST /api/restock HTTP/1.1\r\nContent-Length: 18\r\n\r\n[{\"id\":\"x\",\"q\":5}]",
                                          &closed);
        QCOMPARE(SyncFixture::statusOf(refused), 503);
        QVERIFY(closed);
        QCOMPARE(f->stock("x"), 1);
        QVERIFY(f->console.last().endsWith(QLatin1String("[503] -")));

        // The held ones are still served, and a freed place is taken again.
        held[0]->write("GET /api/inventory HTTP/1.1\r\nHost: a\r\n\r\n");
        QByteArray answer;
        QVERIFY(waitUntil([&] {
            answer += held[0]->readAll();
            return answer.endsWith("]");
        }));
        QCOMPARE(SyncFixture::statusOf(answer), 200);
        held[1]->abort();
        bool served = false;
        QVERIFY(waitUntil([&] {
            served = served || f->http("POST", "/api/restock", R"([{"id":"x","q":2}])").status == 200;
            return served;
        }));
        QCOMPARE(f->stock("x"), 3);
    }

    void forbiddenClients()
    {
        f->service->stopServer();
        f->service->setClientPolicy([](const QHostAddress&) { return false; });
        f->service->startServer();
        const HttpAnswer a = f->http("POST", "/api/restock", R"([{"id":"x","q":5}])");
        QCOMPARE(a.status, 403);
        QCOMPARE(f->stock("x"), 1);
        QCOMPARE(f->http("GET", "/api/inventory").status, 403);
        QCOMPARE(f->console.filter("[403]").size(), 2);
    }

    void allowedClientRanges_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("loopback range") << "127.8.9.10" << true;
        QTest::newRow("10/8") << "10.200.3.4" << true;
        QTest::newRow("172.16/12 low") << "172.16.0.1" << true;
        QTest::newRow("172.16/12 high") << "172.31.255.254" << true;
        QTest::newRow("just above 172.16/12") << "172.32.0.1" << false;
        QTest::newRow("just below 172.16/12") << "172.15.255.255" << false;
        QTest::newRow("192.168/16") << "192.168.1.20" << true;
        QTest::newRow("192.169") << "192.169.0.1" << false;
        QTest::newRow("link-local") << "169.254.10.20" << true;
        QTest::newRow("public") << "8.8.8.8" << false;
        QTest::newRow("carrier-grade NAT") << "100.64.0.1" << false;
        QTest::newRow("mapped private") << "::ffff:192.168.0.7" << true;
        QTest::newRow("mapped public") << "::ffff:1.2.3.4" << false;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("IPv6 link-local") << "fe80::1" << true;
        QTest::newRow("IPv6 global") << "2001:db8::1" << false;
    }
    void allowedClientRanges()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedSyncClient(QHostAddress(address)), allowed);
    }

    void stopCutsConnectionsAndStartBindsAgain()
    {
        QTcpSocket open;
        open.connectToHost(QHostAddress::LocalHost, f->port);
        QVERIFY(waitUntil([&] { return open.state() == QAbstractSocket::ConnectedState; }));
        open.write("GET /api/inv");
        QVERIFY(waitUntil([&] { return open.bytesToWrite() == 0; }));
        QTest::qWait(50);

        f->service->stopServer();
        QVERIFY(!f->service->isRunning());
        QVERIFY(waitUntil([&] { return open.state() == QAbstractSocket::UnconnectedState; }, 2000));
        QCOMPARE(f->http("GET", "/api/inventory").error, QNetworkReply::ConnectionRefusedError);
        f->service->stopServer(); // stopping again does nothing

        QCOMPARE(f->service->startServer(), QStringLiteral("192.168.1.20:%1").arg(f->port));
        QCOMPARE(f->service->startServer(), QStringLiteral("192.168.1.20:%1").arg(f->port)); // no second bind
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
    }

    void localAddress_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first usable in order") << QStringList{"127.0.0.1", "169.254.3.4", "10.0.0.2", "192.168.1.20"}
                                               << "10.0.0.2";
        QTest::newRow("IPv6 skipped") << QStringList{"fe80::1", "2001:db8::5", "192.168.0.9"} << "192.168.0.9";
        QTest::newRow("only link-local") << QStringList{"169.254.7.7"} << QString();
        QTest::newRow("nothing") << QStringList{} << QString();
    }
    void localAddress()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, expected);
        f->service->setAddressLister([addresses] {
            QList<QHostAddress> list;
            for (const QString& a : addresses) list << QHostAddress(a);
            return list;
        });
        const std::optional<QString> address = f->service->getLocalIpAndPort();
        if (expected.isEmpty()) QVERIFY(!address.has_value());
        else QCOMPARE(address, expected + ":" + QString::number(f->port));
        QVERIFY(f->console.isEmpty());
    }

    void listingFailureGoesToTheConsole()
    {
        f->service->setAddressLister([]() -> QList<QHostAddress> { throw std::runtime_error("sin interfaces"); });
        QVERIFY(!f->service->getLocalIpAndPort().has_value());
        QCOMPARE(f->console, QStringList{"Error getting local IP: sin interfaces"});
    }

    void systemListingHasNoLoopbackOrLinkLocal()
    {
        for (const QHostAddress& a : systemIpv4Addresses()) {
            QCOMPARE(a.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!a.isLoopback() && !a.isLinkLocal());
        }
    }

    void notifierStates()
    {
        f->service->stopServer();
        SyncServerNotifier notifier(*f->service);
        QVERIFY(notifier.value().hasData() && !notifier.value().value().has_value());
        QList<AsyncValue<std::optional<QString>>::Kind> kinds;
        connect(&notifier, &StateHolder::changed, this, [&] { kinds << notifier.value().kind(); });

        notifier.start();
        using K = AsyncValue<std::optional<QString>>::Kind;
        QCOMPARE(kinds, QList<K>({K::Loading, K::Data}));
        QCOMPARE(notifier.value().value(), QStringLiteral("192.168.1.20:%1").arg(f->port));
        notifier.stop();
        QVERIFY(notifier.value().hasData() && !notifier.value().value().has_value());

        // No usable address: an error, while the port stays bound until stop.
        f->service->setAddressLister([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("169.254.1.1"))}; });
        notifier.start();
        QVERIFY(notifier.value().hasError());
        QCOMPARE(notifier.value().errorMessage(), SyncServerNotifier::kNoAddressMessage);
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
        notifier.stop();
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, f->port));

        // The port taken by someone else: the failure becomes the error state.
        notifier.start();
        QVERIFY(notifier.value().hasError());
        QVERIFY2(notifier.value().errorMessage().contains(QString::number(f->port)),
                 qPrintable(notifier.value().errorMessage()));
        QVERIFY(!f->service->isRunning());
        notifier.stop();
        QVERIFY(notifier.value().hasData());
    }

    void providersShareOneService()
    {
        ProviderContainer& c = *f->t.container;
        QCOMPARE(&c.syncServerStateProvider().service(), &c.syncServiceProvider());
        QCOMPARE(c.syncServiceProvider().port(), quint16(8080));
        QVERIFY(!c.syncServiceProvider().isRunning()); // nothing starts it on its own
    }

private:
    QTemporaryDir dir;
    std::unique_ptr<SyncFixture> f;
    bool brokeDatabase = false;
};

QTEST_GUILESS_MAIN(TestSyncService)
#include "tst_sync_service.moc"
