// The sync service as the mobile companion meets it: the real server on a loopback port, driven
// by a real HTTP client and by raw sockets for what a normal client would never send.
#include "sync_fixture.h"

#include "core/errors.h"
#include "providers/sync_provider.h"
#include "repositories/product_repository.h"

#include <QtTest>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <vector>

using json = nlohmann::ordered_json;

// Registered so QList<InterfaceAddress> can be a QTest data column in advertisedAddress_data.
Q_DECLARE_METATYPE(QList<InterfaceAddress>)

class TestSyncService : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The fixture is reused between cases and only reset, which is cheaper than building it
        // again; cleanup() drops it after a failure or a broken database, so the next case builds
        // a new one.
        if (f) f->reset();
        else f = std::make_unique<SyncFixture>();
        // startServer binds and returns the advertised host and port; every case begins with the
        // server running.
        QCOMPARE(f->service->startServer(), QStringLiteral("192.168.1.20:%1").arg(f->port));
    }
    // Cases that break the database start the next one on a new file.
    void cleanup()
    {
        // A failed case may leave rows or connections behind, so the next case does not inherit
        // them.
        if (QTest::currentTestFailed() || brokeDatabase) f.reset();
        brokeDatabase = false;
    }

    // The expected body lists products in name order: Arroz, Frijol, Velas. The inactive one
    // (activo 0) is included, and whole prices still print with ".0".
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
        // Dropping the table makes the inventory query fail; brokeDatabase makes cleanup() replace
        // the fixture.
        f->t.db().executeScript(QStringLiteral("DROP TABLE products"));
        brokeDatabase = true;
        const HttpAnswer a = f->http("GET", "/api/inventory");
        QCOMPARE(a.status, 500);
        QVERIFY(a.contentType.startsWith("text/plain"));
        // The 500 body carries the database's own message as plain text.
        QVERIFY2(a.body.contains("no such table"), a.body.constData());
    }

    // itemsAdded is the sum of every q, even for ids that match no product. Row two: 5 - 2 + 4 =
    // 7, x goes 1 + 5 = 6 and y goes 4 - 2 = 2. Row three: -3 - 3 = -6 and y goes 4 - 6 = -2, so
    // stock may go below zero. The empty array changes nothing but still reloads.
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
        // Exactly one inventory reload for each successful restock, however many elements it has.
        QCOMPARE(f->reloads, 1);
        // The reload reached the list the screens watch.
        const auto& products = f->t.container->inventoryProvider().value().value();
        QCOMPARE(products.at(0).stock, stockX);
        QCOMPARE(products.at(1).stock, stockY);
    }

    // Each row is refused as a whole: x stays at 1 even when a valid element for x comes before
    // the bad one. Element numbers in the messages count from 1; 5001 elements is one over the
    // 5000 cap; 18446744073709551615 does not fit a signed 64-bit integer; the 0xff byte is not
    // valid UTF-8.
    void restockFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("stockX");
        QTest::newRow("fractional q as the second element changes nothing")
            << QByteArray(R"([{"id":"x","q":5},{"id":"y","q":2.5}])") << "elemento 2 debe ser un número entero"
            << qint64(1);
        QTest::newRow("change past the limit after a good one")
            << QByteArray(R"([{"id":"x","q":5},{"id":"y","q":-1000000000}])") << "elemento 2 está fuera del rango"
            << qint64(1);
        QTest::newRow("one element too many") << restockBody(5001, "x", 1) << "hasta 5000" << qint64(1);
        QTest::newRow("not JSON") << QByteArray("hola") << "no es JSON válido" << qint64(1);
        QTest::newRow("empty body") << QByteArray("") << "no es JSON válido" << qint64(1);
        QTest::newRow("not an array") << QByteArray(R"({"id":"x","q":5})") << "lista JSON" << qint64(1);
        QTest::newRow("element not an object") << QByteArray(R"([{"id":"x","q":5},"y"])") << "elemento 2 no es un objeto"
                                               << qint64(1);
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
        // The body is JSON with a single "error" key even though its content type is text/plain,
        // and the text starts with "Exception: ".
        const json error = json::parse(a.body.toStdString());
        QCOMPARE(error.size(), std::size_t(1));
        const QString text = QString::fromStdString(error.at("error").get<std::string>());
        QVERIFY2(text.startsWith("Exception: ") && text.contains(message), qPrintable(text));
        QCOMPARE(f->stock("x"), stockX);
        // No reload is sent when the restock is refused.
        QCOMPARE(f->reloads, 0);
    }

    // y is one below the 64-bit maximum, so adding 2 fails. The x update earlier in the same
    // transaction must be rolled back too.
    void aDatabaseFailureUndoesTheWholeRestock()
    {
        // The stock of y would leave 64 bits; x, before it, must not move either.
        f->t.db().execute(QStringLiteral("UPDATE products SET stock = ? WHERE id = 'y'"),
                          {std::numeric_limits<qint64>::max() - 1});
        const HttpAnswer a = f->http("POST", "/api/restock", R"([{"id":"x","q":5},{"id":"y","q":2}])");
        QCOMPARE(a.status, 500);
        QVERIFY2(a.body.contains("debe quedar entre"), a.body.constData());
        QCOMPARE(f->stock("x"), 1);
        QCOMPARE(f->reloads, 0);
        // A retry of the corrected request applies it once.
        QCOMPARE(f->http("POST", "/api/restock", R"([{"id":"x","q":5}])").status, 200);
        QCOMPARE(f->stock("x"), 6);
        QCOMPARE(f->reloads, 1);
    }

    // The timer fires every 5 ms and records the longest gap between its ticks. A restock run on
    // this thread would show up as one long gap. 5000 elements of -1 take y from 4 to -4996.
    void theMostElementsInOneRestock()
    {
        // 5,000 elements: one transaction on the worker, while the window's loop keeps turning.
        QElapsedTimer clock;
        qint64 longestPause = 0;
        qint64 last = 0;
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, this, [&] {
            longestPause = std::max(longestPause, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        tick.start();
        const HttpAnswer a = f->http("POST", "/api/restock", restockBody(5000, "y", -1));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body, QByteArray(R"({"status":"success","itemsAdded":-5000})"));
        QCOMPARE(f->stock("y"), 4 - 5000);
        QCOMPARE(f->reloads, 1);
        // A liveness bound only; the window's timing is measured by the benchmark.
        QVERIFY2(longestPause < 1000, qPrintable(QString::number(longestPause)));
    }

    // Ten posts each add 5000 units to x, while the loop sells one unit at a time in its own
    // transaction. It stops when every reply has finished or after 5000 sales, so the final stock
    // must be 1 + 50000 - sold.
    void counterSalesMeanwhileAreKept()
    {
        // The window's connection keeps selling while the worker's applies large restocks back to
        // back: both wait their turn at SQLite's lock, the window first, and no unit is lost.
        QNetworkRequest request(f->url("/api/restock"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::vector<QNetworkReply*> replies;
        for (int i = 0; i < 10; ++i) replies.push_back(f->nam->post(request, restockBody(5000, "x", 1)));
        const auto allFinished = [&] {
            return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
        };
        ProductRepository& counter = f->t.container->productRepositoryProvider();
        int sold = 0;
        qint64 longestSale = 0;
        QElapsedTimer sale;
        while (!allFinished() && sold < 5000) {
            sale.start();
            inTransaction(f->t.db(), [&] { counter.updateStock("x", -1); });
            longestSale = std::max(longestSale, sale.elapsed());
            ++sold;
            // Odd sales go straight on and even ones wait 20 ms, so the worker gets gaps to take
            // the lock.
            QTest::qWait(sold % 2 ? 0 : 20); // now and then a pause, as between customers
        }
        // The posts may still be running when the sales stop; they get up to 20 s.
        QVERIFY(waitUntil(allFinished, 20000));
        for (QNetworkReply* r : replies) {
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            r->deleteLater();
        }
        QVERIFY(sold > 0);
        QCOMPARE(f->stock("x"), 1 + 10 * 5000 - sold);
        // A liveness bound: no sale waited out a whole restock queue.
        QVERIFY2(longestSale < 1000, qPrintable(QString::number(longestSale)));
    }

    // The small post goes out 5 ms after the big one and must be answered within 1 s while the big
    // one is still checked. The big one ends in a 500 naming its count, so x stays at 1 while y
    // goes 4 + 3 = 7.
    void anOversizedRestockIsRefusedWholeWhileOthersAreServed()
    {
        // 20,000 elements fit in the body limit; they are refused whole, and a phone asking at
        // the same time is answered meanwhile.
        const QByteArray big = restockBody(20000, "x", 1);
        QVERIFY(big.size() < SyncService::kMaxBodyBytes);
        QNetworkRequest request(f->url("/api/restock"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* bigReply = f->nam->post(request, big);
        QTest::qWait(5);
        QElapsedTimer small;
        small.start();
        QNetworkReply* smallReply = f->nam->post(request, QByteArray(R"([{"id":"y","q":3}])"));
        QVERIFY(waitUntil([&] { return smallReply->isFinished(); }, 10000));
        const qint64 smallMs = small.elapsed();
        QCOMPARE(smallReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY2(smallMs < 1000, qPrintable(QString::number(smallMs)));
        QVERIFY(waitUntil([&] { return bigReply->isFinished(); }, 10000));
        QCOMPARE(bigReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
        const QByteArray error = bigReply->readAll();
        QVERIFY2(error.contains("20000 elementos") && error.contains("hasta 5000"), error.constData());
        QCOMPARE(f->stock("x"), 1);
        QCOMPARE(f->stock("y"), 7);
        bigReply->deleteLater();
        smallReply->deleteLater();
    }

    // The -w format appends a newline and the status code, so the last line of the split is the
    // code and the first line is the body.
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

        // 2000 trailing spaces push the body over 1 KiB, so curl waits for the server's interim
        // answer before sending; x goes 1 + 4 = 5.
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
        // 2 << 20 is 2 MiB of spaces inside brackets, over the 1 MiB limit. The 413 comes from
        // Content-Length alone, and reloads stays at the 1 from the earlier restock.
        file.write("[" + QByteArray(2 << 20, ' ') + "]");
        file.close();
        out = curl({"-X", "POST", "--data-binary", "@" + big, f->url("/api/restock").toString()});
        QCOMPARE(out.last(), "413");
        QCOMPARE(f->reloads, 1);
    }

    // Routes match method and path exactly: a trailing slash, an extra letter or another method
    // gives 404, and only a query string is ignored.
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
        // POST rows carry a valid empty array, so the 404 comes from the route and not from a
        // missing body.
        const HttpAnswer a = f->http(method, path, method == "POST" ? QByteArray("[]") : QByteArray());
        QCOMPARE(a.status, 404);
        QCOMPARE(a.body, QByteArray("Ruta no encontrada"));
        QCOMPARE(f->reloads, 0);
        // Each request writes exactly one console line, holding its status and path.
        QCOMPARE(f->console.size(), 1);
        QVERIFY2(f->console.first().contains(QStringLiteral("[404] ") + path), qPrintable(f->console.first()));
    }

    // Three requests give three console lines. Each starts with the fixture's fixed clock time and
    // the elapsed time, then the method padded to a fixed width, the status and the path; the body
    // "x" is not JSON, so the third is a 500.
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

    // Even i posts and odd i reads: three posts of 1 take x from 1 to 4, all over one connection.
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

    // Chunk sizes are hexadecimal: "a" is the 10 bytes [{"id":"x" and 8 is the 8 bytes ,"q":2}].
    // The ";ext=1" extension is ignored and the zero chunk ends the body, so x goes 1 + 2 = 3.
    void chunkedBodyIsAccepted()
    {
        const QByteArray request = "POST /api/restock HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "a;ext=1\r\n[{\"id\":\"x\"\r\n8\r\n,\"q\":2}]\r\n0\r\n\r\n";
        const QByteArray answer = f->raw(request);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(answer.endsWith(R"({"status":"success","itemsAdded":2})"));
        QCOMPARE(f->stock("x"), 3);
    }

    // The two brackets plus kMaxBodyBytes - 2 spaces make exactly kMaxBodyBytes. The body is an
    // empty array, so it changes no stock but counts one reload.
    void bodyLimit()
    {
        // Exactly 1 MiB passes.
        QByteArray body = "[" + QByteArray(SyncService::kMaxBodyBytes - 2, ' ') + "]";
        QCOMPARE(f->http("POST", "/api/restock", body).status, 200);

        // One byte more is refused from the head alone: the body is never sent, let alone read.
        bool closed = false;
        // 1048577 is one byte over 1 MiB. closed shows the server ended the connection instead of
        // waiting for the body.
        QByteArray answer = f->raw("POST /api/restock HTTP/1.1\r\nHost: a\r\nContent-Length: 1048577\r\n\r\n[", &closed);
        QCOMPARE(SyncFixture::statusOf(answer), 413);
        QVERIFY(closed);

        // A chunked body is counted as it streams in.
        QByteArray chunked = "POST /api/restock HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Twenty chunks of 0x10000 (65536) bytes make 1310720 bytes, over 1 MiB, so the limit hits
        // partway through the stream.
        for (int i = 0; i < 20; ++i) chunked += "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n";
        answer = f->raw(chunked, &closed);
        QCOMPARE(SyncFixture::statusOf(answer), 413);
        QVERIFY(closed);

        // A real client sending 3 MiB gets the refusal or a cut connection, never a restock.
        const HttpAnswer big = f->http("POST", "/api/restock", R"([{"id":"x","q":1})" + QByteArray(3 << 20, ' ') + "]");
        // The client may still be sending when the server answers and closes, so either outcome is
        // accepted, but x stays at 1 and reloads stays at the one from the exact-limit post.
        QVERIFY(big.status == 413 || big.error != QNetworkReply::NoError);
        QCOMPARE(f->stock("x"), 1);
        QCOMPARE(f->reloads, 1);

        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
        // At least the two raw refusals are logged; the 3 MiB one may show up as a cut connection
        // instead.
        QVERIFY(f->console.filter("[413]").size() >= 2);
    }

    // 400 covers syntax errors, 501 an unknown method or transfer coding, 505 an unknown version,
    // 413 an oversized length, and 431 a head that never ends within 40000 bytes or has 150 header
    // lines.
    void malformedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("garbage request line") << QByteArray("GARBAGE\r\n\r\n") << 400;
        // The length is given explicitly because the bytes include zeros, which would end a plain
        // C string early.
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
        // Only the 400 answers are checked for the Spanish body text.
        if (status == 400) QVERIFY2(answer.endsWith("Solicitud no válida"), answer.constData());
        // After each refusal the server still answers normally and no stock has moved.
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
        QCOMPARE(f->stock("x"), 1);
    }

    // HTTP/1.0 closes unless it asks for keep-alive. The Connection value is matched without
    // regard to case and also as one option in a list.
    void closesWhenAsked_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");
        QTest::newRow("HTTP/1.0") << QByteArray("GET /api/inventory HTTP/1.0\r\n\r\n") << 200 << true;
        QTest::newRow("HTTP/1.0 kept alive") << QByteArray("GET /api/inventory HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
                                             << 200 << false;
        QTest::newRow("Connection: close") << QByteArray("GET /api/inventory HTTP/1.1\r\nHost: a\r\nConnection: Close\r\n\r\n")
                                           << 200 << true;
        QTest::newRow("close among other options")
            << QByteArray("GET /api/inventory HTTP/1.1\r\nHost: a\r\nConnection: TE, close\r\n\r\n") << 200 << true;
        QTest::newRow("restock, then close")
            << QByteArray("POST /api/restock HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: 18\r\n\r\n"
                          "[{\"id\":\"x\",\"q\":2}]")
            << 200 << true;
        QTest::newRow("unknown route, then close") << QByteArray("GET /nada HTTP/1.0\r\n\r\n") << 404 << true;
        QTest::newRow("HTTP/1.1 stays open") << QByteArray("GET /api/inventory HTTP/1.1\r\nHost: a\r\n\r\n") << 200 << false;
    }
    void closesWhenAsked()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, closes);
        // Well inside the idle timeout: only an honoured close ends the connection in time.
        bool closed = false;
        // Cases that must stay open wait only 800 ms, so a connection closed by mistake is caught
        // while a close is given up to 5 s.
        const QByteArray answer = f->raw(request, &closed, closes ? 5000 : 800);
        QCOMPARE(SyncFixture::statusOf(answer), status);
        QCOMPARE(closed, closes);
        // The response says "Connection: close" exactly when the server then closes.
        QCOMPARE(answer.contains("\r\nConnection: close\r\n"), closes);
        // Only the POST row restocks: x goes 1 + 2 = 3.
        QCOMPARE(f->stock("x"), request.startsWith("POST") ? 3 : 1);
    }

    // The server is stopped before the settings change and started again afterwards.
    void aBodyMustArriveWithinItsDeadline()
    {
        f->service->stopServer();
        f->service->setBodyTimeoutMs(600);
        f->service->setMaxConnections(3);
        f->service->startServer();
        // Three bodies trickling a byte every 150 ms hold every place; each is cut at its
        // deadline, however steadily it trickles, and a phone is served again after it.
        std::vector<std::unique_ptr<QTcpSocket>> slow = f->connections(3);
        QVERIFY(!slow.empty());
        for (auto& s : slow) s->write("POST /api/restock HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n[");
        QElapsedTimer since;
        since.start();
        QCOMPARE(SyncFixture::statusOf(f->raw("GET /api/inventory HTTP/1.1\r\nHost: a\r\n\r\n")), 503);
        QByteArray answers;
        // Every 150 ms the loop reads what arrived and sends one more byte on each open
        // connection, for at most 4 s. In that time far fewer than 100 bytes are sent, so only the
        // deadline can end them.
        while (since.elapsed() < 4000
               && std::any_of(slow.begin(), slow.end(),
                              [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; })) {
            QTest::qWait(150);
            for (auto& s : slow) {
                answers += s->readAll();
                if (s->state() == QAbstractSocket::ConnectedState) s->write(" ");
            }
        }
        QVERIFY2(since.elapsed() < 4000, "the trickling bodies were never cut");
        QCOMPARE(answers.count("HTTP/1.1 408"), 3);
        QVERIFY(answers.contains("La solicitud no llegó a tiempo"));
        // Once the three are cut their places are free again, and x goes 1 + 2 = 3.
        QCOMPARE(f->http("POST", "/api/restock", R"([{"id":"x","q":2}])").status, 200);
        QCOMPARE(f->stock("x"), 3);
    }

    void pipelinedRequests()
    {
        // Sent back to back in one piece: the server itself stops after the first.
        bool closed = false;
        // Three requests in a single write: a restock, an unknown route, and an inventory read
        // that asks to close.
        const QByteArray answer =
            f->raw("POST /api/restock HTTP/1.1\r\nHost: a\r\nContent-Length: 18\r\n\r\n[{\"id\":\"x\",\"q\":2}]"
                   "GET /api/nada HTTP/1.1\r\nHost: a\r\n\r\n"
                   "GET /api/inventory HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
                   &closed, 3000);
        // All three are answered in order: a 404 for the middle one, and the inventory already
        // shows x at 3 from the first.
        QCOMPARE(answer.count("HTTP/1.1 "), 3);
        QVERIFY(answer.contains("HTTP/1.1 404"));
        QVERIFY(answer.contains(R"("stock":3)"));
        QCOMPARE(f->stock("x"), 3);
    }

    // With a 300 ms idle timeout both sockets are cut well within 3 s; the server still serves
    // afterwards.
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

    // Default timeouts: the hanging request must not hold up the next one. Waiting for
    // bytesToWrite to reach 0 ensures the partial request was sent first.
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

    // The loop allows up to 40 rounds of 150 ms, about 6 s, against a 600 ms deadline. Ending
    // early with a 408 shows the deadline counts from the first byte of the head, not from the
    // last line.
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
        // The 408 is logged with the method and path already read from the request line.
        QVERIFY(f->console.last().endsWith(QLatin1String("POST    [408] /api/restock")));

        // The clock runs per request: a kept-alive connection may rest longer than the deadline
        // between two requests, and a head split into a few pieces in time passes.
        QTcpSocket patient;
        patient.connectToHost(QHostAddress::LocalHost, f->port);
        QVERIFY(waitUntil([&] { return patient.state() == QAbstractSocket::ConnectedState; }));
        QByteArray replies;
        // Each head arrives in three pieces 100 ms apart, within the 600 ms deadline. The
        // connection then rests 900 ms, longer than the deadline, and stays open for a second
        // request.
        for (int request = 0; request < 2; ++request) {
            for (const char* piece : {"GET /api/inventory HTTP/1.1\r\n", "Host: a\r\n", "\r\n"}) {
                patient.write(piece);
                QTest::qWait(100);
            }
            QVERIFY(waitUntil([&] {
                replies += patient.readAll();
                // Ending with "]" means the whole JSON array of this reply has arrived.
                return replies.count("HTTP/1.1 200") == request + 1 && replies.endsWith("]");
            }));
            QTest::qWait(900);
        }
        QCOMPARE(patient.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(f->stock("x"), 1);
    }

    // With a cap of 3 and three held connections, a fourth connection is answered 503 and closed
    // before its body is applied, so x stays at 1.
    void connectionsBeyondTheCapAreAnsweredAndClosed()
    {
        f->service->stopServer();
        f->service->setMaxConnections(3);
        f->service->startServer();
        std::vector<std::unique_ptr<QTcpSocket>> held = f->connections(3);
        QVERIFY(!held.empty());
        bool closed = false;
        const QByteArray refused = f->raw("POST /api/restock HTTP/1.1\r\nContent-Length: 18\r\n\r\n[{\"id\":\"x\",\"q\":5}]",
                                          &closed);
        QCOMPARE(SyncFixture::statusOf(refused), 503);
        QVERIFY(closed);
        QCOMPARE(f->stock("x"), 1);
        // The 503 line ends with "-" in place of a path, because the request was never read.
        QVERIFY(f->console.last().endsWith(QLatin1String("[503] -")));

        // The held ones are still served, and a freed place is taken again.
        held[0]->write("GET /api/inventory HTTP/1.1\r\nHost: a\r\n\r\n");
        QByteArray answer;
        QVERIFY(waitUntil([&] {
            answer += held[0]->readAll();
            return answer.endsWith("]");
        }));
        QCOMPARE(SyncFixture::statusOf(answer), 200);
        // Aborting one held connection frees a place. The server may not have noticed yet, so the
        // post is retried until one succeeds, and x rises exactly once: 1 + 2 = 3.
        held[1]->abort();
        bool served = false;
        QVERIFY(waitUntil([&] {
            served = served || f->http("POST", "/api/restock", R"([{"id":"x","q":2}])").status == 200;
            return served;
        }));
        QCOMPARE(f->stock("x"), 3);
    }

    // A policy that refuses every address answers 403 on both routes, changes no stock, and logs
    // both refusals.
    void forbiddenClients()
    {
        f->service->stopServer();
        f->service->setClientPolicy([](const QHostAddress&) { return false; });
        f->service->startServer();
        const HttpAnswer a = f->http("POST", "/api/restock", R"([{"id":"x","q":5}])");
        QCOMPARE(a.status, 403);
        QCOMPARE(a.body, QByteArray("Prohibido"));
        QCOMPARE(f->stock("x"), 1);
        QCOMPARE(f->http("GET", "/api/inventory").status, 403);
        QCOMPARE(f->console.filter("[403]").size(), 2);
    }

    void allowedClients_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed"); // by the fixed ranges alone
        QTest::addColumn<bool>("served");  // with this machine on 192.0.2.2/24, 100.64.3.2/10 and 33.0.0.1/4
        QTest::newRow("loopback") << "127.0.0.1" << true << true;
        QTest::newRow("loopback range") << "127.8.9.10" << true << true;
        QTest::newRow("10/8") << "10.200.3.4" << true << true;
        QTest::newRow("172.16/12 low") << "172.16.0.1" << true << true;
        QTest::newRow("172.16/12 high") << "172.31.255.254" << true << true;
        QTest::newRow("just above 172.16/12") << "172.32.0.1" << false << false;
        QTest::newRow("just below 172.16/12") << "172.15.255.255" << false << false;
        QTest::newRow("192.168/16") << "192.168.1.20" << true << true;
        QTest::newRow("192.169") << "192.169.0.1" << false << false;
        QTest::newRow("link-local") << "169.254.10.20" << true << true;
        QTest::newRow("public") << "8.8.8.8" << false << false;
        QTest::newRow("carrier-grade NAT") << "100.64.0.1" << false << true;
        QTest::newRow("mapped private") << "::ffff:192.168.0.7" << true << true;
        QTest::newRow("mapped public") << "::ffff:1.2.3.4" << false << false;
        QTest::newRow("IPv6 loopback") << "::1" << true << true;
        QTest::newRow("IPv6 link-local") << "fe80::1" << true << true;
        QTest::newRow("IPv6 global") << "2001:db8::1" << false << false;
        QTest::newRow("documentation network, own subnet") << "192.0.2.77" << false << true;
        QTest::newRow("next subnet") << "192.0.3.1" << false << false;
        QTest::newRow("shared address space, end of the own /10") << "100.127.255.1" << false << true;
        QTest::newRow("just past the /10") << "100.128.0.1" << false << false;
        QTest::newRow("own subnet mapped into IPv6") << "::ffff:192.0.2.9" << false << true;
        QTest::newRow("inside a mask too wide to take") << "40.1.2.3" << false << false;
    }
    void allowedClients()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QFETCH(bool, served);
        QCOMPARE(isAllowedSyncClient(QHostAddress(address)), allowed);
        const QList<InterfaceAddress> own = interfaceAddresses({"192.0.2.2"}, 24)
                                          + interfaceAddresses({"100.64.3.2"}, 10) + interfaceAddresses({"33.0.0.1"}, 4);
        f->service->setAddressLister([own] { return own; });
        // Listing the address refreshes the own subnets that servesClient checks.
        f->service->getLocalIpAndPort(); // as starting does
        QCOMPARE(f->service->servesClient(QHostAddress(address)), served);
    }

    void advertisedAddress_data()
    {
        QTest::addColumn<QList<InterfaceAddress>>("addresses");
        QTest::addColumn<QStringList>("expected");
        // Every entry gets prefix 24, and humanName falls back to the name when none is given.
        auto at = [](const QString& name, const QString& ip, bool defaultRoute = false, const QString& human = {}) {
            InterfaceAddress a;
            a.name = name;
            a.humanName = human.isEmpty() ? name : human;
            a.ip = QHostAddress(ip);
            a.prefixLength = 24;
            a.defaultRoute = defaultRoute;
            return a;
        };
        // The copy is renamed net9 but keeps humanName utun3 and is flagged virtualType, so it is
        // dropped by its type or human name rather than its name.
        InterfaceAddress tun = at("utun3", "10.8.0.2");
        tun.name = "net9";
        tun.virtualType = true;
        // The rows cover several cases: bridges are dropped; the default route comes first and the
        // rest keep list order; an address outside the private ranges is still offered; VPN and
        // virtual machine adapters give way to a real one; Windows adapters are judged by human
        // name; a virtual adapter alone is kept; loopback, link-local and IPv6 never appear.
        QTest::newRow("container bridge listed first")
            << QList<InterfaceAddress>{at("docker0", "172.17.0.1"), at("wlan0", "192.168.1.20", true)}
            << QStringList{"192.168.1.20"};
        QTest::newRow("bridge first, no route known")
            << QList<InterfaceAddress>{at("br-3f2a", "172.18.0.1"), at("veth12", "172.19.0.1"), at("wlan0", "192.168.1.20")}
            << QStringList{"192.168.1.20"};
        QTest::newRow("default route first, then the others in order")
            << QList<InterfaceAddress>{at("eth0", "10.0.0.5"), at("eth1", "10.0.1.5"), at("wlan0", "192.168.1.20", true)}
            << QStringList{"192.168.1.20", "10.0.0.5", "10.0.1.5"};
        QTest::newRow("outside the private ranges") << QList<InterfaceAddress>{at("lan0", "192.0.2.2", true)}
                                                    << QStringList{"192.0.2.2"};
        QTest::newRow("VPNs and virtual machine networks")
            << QList<InterfaceAddress>{at("tailscale0", "100.100.1.2"), at("wg0", "10.6.0.2"), at("virbr0", "192.168.122.1"),
                                       at("vboxnet0", "192.168.56.1"), tun, at("eth0", "192.168.0.9")}
            << QStringList{"192.168.0.9"};
        QTest::newRow("Windows adapters by their names")
            << QList<InterfaceAddress>{at("ethernet_32770", "172.29.0.1", false, "vEthernet (WSL)"),
                                       at("ethernet_32771", "192.168.56.1", false, "VirtualBox Host-Only Network"),
                                       at("wireless_32768", "192.168.1.40", false, "Wi-Fi")}
            << QStringList{"192.168.1.40"};
        QTest::newRow("only a virtual adapter still gives an address")
            << QList<InterfaceAddress>{at("tailscale0", "100.100.1.2")} << QStringList{"100.100.1.2"};
        QTest::newRow("loopback, link-local and IPv6 are never shown")
            << QList<InterfaceAddress>{at("lo", "127.0.0.1"), at("eth0", "169.254.3.4"), at("eth0", "fe80::1")}
            << QStringList{};
    }
    void advertisedAddress()
    {
        QFETCH(QList<InterfaceAddress>, addresses);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const QHostAddress& a : advertisableAddresses(addresses)) got << a.toString();
        QCOMPARE(got, expected);
    }

    // Both eth0 and wlan0 appear, and wlan0 comes first with metric 100 against eth0's 600. wlan0
    // is named once even though it has two rows, and docker0 is left out.
    void defaultRouteFromTheRoutingTable()
    {
        const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                                 "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
                                 "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                 "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                 "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
        QCOMPARE(defaultRouteInterfaces(table), (QStringList{"wlan0", "eth0"}));
        // A header with no rows gives an empty list.
        QCOMPARE(defaultRouteInterfaces("Iface\tDestination\n"), QStringList{});
    }

    void thePersonPicksTheAddress()
    {
        QList<InterfaceAddress> own = interfaceAddresses({"10.0.0.5", "192.168.1.20"});
        own[1].defaultRoute = true;
        // The lister captures own by reference, so removing an entry later changes what the next
        // listing sees.
        f->service->setAddressLister([&own] { return own; });
        const QString port = ":" + QString::number(f->port);
        QCOMPARE(f->service->getLocalIpAndPort(), "192.168.1.20" + port);
        // Choices put the default route first; chooseAddress then overrides it.
        QCOMPARE(f->service->addressChoices(), (QStringList{"192.168.1.20" + port, "10.0.0.5" + port}));
        f->service->chooseAddress("10.0.0.5" + port);
        QCOMPARE(f->service->getLocalIpAndPort(), "10.0.0.5" + port);
        // Once that network is gone, the best remaining one again.
        own.removeFirst();
        // Once the chosen address is no longer listed, the choice falls back to the default-route
        // address.
        QCOMPARE(f->service->getLocalIpAndPort(), "192.168.1.20" + port);
    }

    void stopCutsConnectionsAndStartBindsAgain()
    {
        QTcpSocket open;
        open.connectToHost(QHostAddress::LocalHost, f->port);
        QVERIFY(waitUntil([&] { return open.state() == QAbstractSocket::ConnectedState; }));
        // A partial request, followed by a short wait so the server has the connection open
        // mid-request when the stop comes.
        open.write("GET /api/inv");
        QVERIFY(waitUntil([&] { return open.bytesToWrite() == 0; }));
        QTest::qWait(50);

        f->service->stopServer();
        QVERIFY(!f->service->isRunning());
        QVERIFY(waitUntil([&] { return open.state() == QAbstractSocket::UnconnectedState; }, 2000));
        QCOMPARE(f->http("GET", "/api/inventory").error, QNetworkReply::ConnectionRefusedError);
        // A second stop on a stopped server is accepted with no effect.
        f->service->stopServer(); // stopping again does nothing

        QCOMPARE(f->service->startServer(), QStringLiteral("192.168.1.20:%1").arg(f->port));
        // Starting while running returns the same address without binding again.
        QCOMPARE(f->service->startServer(), QStringLiteral("192.168.1.20:%1").arg(f->port)); // no second bind
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
    }

    // The first usable address in list order wins. Loopback, link-local and IPv6 are skipped, and
    // none at all gives an empty optional.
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
        f->service->setAddressLister([addresses] { return interfaceAddresses(addresses); });
        const std::optional<QString> address = f->service->getLocalIpAndPort();
        if (expected.isEmpty()) QVERIFY(!address.has_value());
        else QCOMPARE(address, expected + ":" + QString::number(f->port));
        // Normal listings write nothing to the console.
        QVERIFY(f->console.isEmpty());
    }

    void listingFailureGoesToTheConsole()
    {
        // A lister that throws gives an empty optional and exactly one console line carrying the
        // exception's message.
        f->service->setAddressLister([]() -> QList<InterfaceAddress> { throw std::runtime_error("sin interfaces"); });
        QVERIFY(!f->service->getLocalIpAndPort().has_value());
        QCOMPARE(f->console, QStringList{"Error getting local IP: sin interfaces"});
    }

    // Reads this machine's real interfaces: only IPv4 without loopback or link-local, with a
    // prefix from 0 to 32. An empty listing passes.
    void systemListingHasNoLoopbackOrLinkLocal()
    {
        for (const InterfaceAddress& a : systemInterfaceAddresses()) {
            QCOMPARE(a.ip.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!a.ip.isLoopback() && !a.ip.isLinkLocal());
            QVERIFY(a.prefixLength >= 0 && a.prefixLength <= 32);
        }
    }

    // The notifier wraps the service in a state. Stopped means data holding an empty optional;
    // start() goes through Loading to Data with the address, and stop() returns to the empty data.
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
        f->service->setAddressLister([] { return interfaceAddresses({"169.254.1.1"}, 16); });
        notifier.start();
        QVERIFY(notifier.value().hasError());
        QCOMPARE(notifier.value().errorMessage(), SyncServerNotifier::kNoAddressMessage);
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
        notifier.stop();
        // The probe holds the port until the end of the case, so the next start fails to bind. The
        // error names the port and the service is not left running.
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

    // The state provider and the service provider share one service. The container's own uses port
    // 8080, unlike the fixture's loopback port, and is not started by building it.
    void providersShareOneService()
    {
        ProviderContainer& c = *f->t.container;
        QCOMPARE(&c.syncServerStateProvider().service(), &c.syncServiceProvider());
        QCOMPARE(c.syncServiceProvider().port(), quint16(8080));
        QVERIFY(!c.syncServiceProvider().isRunning()); // nothing starts it on its own
    }

private:
    // Holds big.json for plainCurl.
    QTemporaryDir dir;
    std::unique_ptr<SyncFixture> f;
    // Set by cases that damage the schema, so cleanup() builds a new fixture.
    bool brokeDatabase = false;
};

// No widgets are needed, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestSyncService)
#include "tst_sync_service.moc"
