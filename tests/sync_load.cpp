// Load on the sync service, on loopback only: thousands of mixed valid and invalid requests from
// many connections at once, against the real service over a fresh database file. Every answer
// is checked against the request sent, and at the end each product's stock must equal its
// initial stock plus exactly the restocks the service accepted, and the service must still
// answer.
//
//   sync_load [requests, default 10000] [concurrency, default 50] [time limit in seconds, default 300]
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "repositories/product_repository.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {
using json = nlohmann::json;

// One value per request shape the clients send; plan() picks among them by a weighted roll.
enum class Kind {
    Restock,
    PartialRestock,
    TooManyElements,
    Inventory,
    Http10Inventory,
    NotJson,
    Garbage,
    TooLarge,
    UnknownRoute,
    Chunked,
    Abandoned
};
// Label used in the outcome keys and in the failure texts.
const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Restock: return "restock";
    case Kind::PartialRestock: return "restock with a bad last element";
    case Kind::TooManyElements: return "restock of 5001 elements";
    case Kind::Http10Inventory: return "inventory over HTTP/1.0";
    case Kind::Inventory: return "inventory";
    case Kind::NotJson: return "body not JSON";
    case Kind::Garbage: return "malformed HTTP";
    case Kind::TooLarge: return "body too large";
    case Kind::UnknownRoute: return "unknown route";
    case Kind::Chunked: return "chunked restock";
    case Kind::Abandoned: return "abandoned mid-body";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

struct Planned {
    Kind kind;
    QByteArray bytes;
    // Status the answer must carry. With 0, any answer at all is a failure.
    int expectedStatus = 0; // 0: no answer expected
    // Units per known product that the stock gains once the service accepts this request; left
    // empty for requests that must change nothing.
    QMap<QString, qint64> appliedOnSuccess;
};

// The shared tally, written by the client thread, read at the end.
struct Tally {
    // judge locks this on the client thread; main reads the tally only after that thread has
    // ended.
    QMutex mutex;
    QMap<QString, qint64> accepted; // units the service confirmed, per product
    QMap<QString, int> outcomes;    // "kind: status" -> count
    QStringList failures;
    // Answers with 503; these count neither as failures nor as accepted units.
    int refusedForCapacity = 0;
    int done = 0;
};

// Lives on its own thread and keeps up to concurrency_ requests in flight. Each finished request
// starts the next one in its slot, until the request count or the deadline is reached.
class Clients : public QObject {
public:
    // The fixed seed gives the same sequence of planned requests on every run.
    Clients(quint16 port, QStringList productIds, int requests, int concurrency, qint64 deadlineMs, Tally& tally)
        : port_(port), ids_(std::move(productIds)), requests_(requests), concurrency_(concurrency),
          deadlineMs_(deadlineMs), tally_(tally), rng_(20241216)
    {
    }

    void start()
    {
        clock_.start();
        // Each slot decrements active_ when it stops issuing, so the run ends when the last slot
        // stops.
        active_ = concurrency_;
        for (int i = 0; i < concurrency_; ++i) next();
    }

private:
    // Adds to applied only the units for known ids, because elements for an unknown id change no
    // stock.
    QByteArray restockBody(int elements, QMap<QString, qint64>& applied, bool breakLast)
    {
        json body = json::array();
        for (int i = 0; i < elements; ++i) {
            // About one element in ten names an id that does not exist.
            const bool unknown = rng_.bounded(10) == 0;
            const QString id = unknown ? QStringLiteral("no-existe") : ids_[int(rng_.bounded(ids_.size()))];
            // q is uniform over -5..20, so negative restocks are sent too.
            const qint64 q = qint64(rng_.bounded(26)) - 5;
            body.push_back({{"id", id.toStdString()}, {"q", q}});
            if (!unknown) applied[id] += q;
        }
        // A non-integer q after the good elements makes the whole body invalid.
        if (breakLast) body.push_back({{"id", ids_.first().toStdString()}, {"q", 2.5}});
        return QByteArray::fromStdString(body.dump());
    }

    // Sends Connection: close, so every request uses its own connection.
    static QByteArray post(const QByteArray& path, const QByteArray& body)
    {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    Planned plan()
    {
        Planned p;
        // Weights out of 100: restock 35, partial 8, too many 2, inventory 10, HTTP/1.0 5, not
        // JSON 10, garbage 10, too large 5, unknown route 5, chunked 5, abandoned 5.
        const int roll = int(rng_.bounded(100));
        if (roll < 35) {
            p.kind = Kind::Restock;
            p.bytes = post("/api/restock", restockBody(1 + int(rng_.bounded(4)), p.appliedOnSuccess, false));
            p.expectedStatus = 200;
        } else if (roll < 43) {
            // All or nothing: the good elements before the bad one are not applied either.
            p.kind = Kind::PartialRestock;
            // The collected units are thrown away, because the service must reject the whole body.
            QMap<QString, qint64> never;
            p.bytes = post("/api/restock", restockBody(1 + int(rng_.bounded(3)), never, true));
            p.expectedStatus = 500;
        } else if (roll < 45) {
            p.kind = Kind::TooManyElements;
            QMap<QString, qint64> never;
            // 5001 elements, one more than the count named in the label, so the body must be
            // rejected.
            p.bytes = post("/api/restock", restockBody(5001, never, false));
            p.expectedStatus = 500;
        } else if (roll < 55) {
            p.kind = Kind::Inventory;
            p.bytes = "GET /api/inventory HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
            p.expectedStatus = 200;
        } else if (roll < 60) {
            // Closed by the service after the answer, with nothing said about the connection.
            p.kind = Kind::Http10Inventory;
            p.bytes = "GET /api/inventory HTTP/1.0\r\n\r\n";
            p.expectedStatus = 200;
        } else if (roll < 70) {
            p.kind = Kind::NotJson;
            // The JSON array and object are never closed.
            p.bytes = post("/api/restock", "[{\"id\": \"x\", \"q\": 1");
            p.expectedStatus = 500;
        } else if (roll < 80) {
            p.kind = Kind::Garbage;
            // Neither the method nor the request line is valid HTTP.
            p.bytes = "HOLA /api/restock\r\n\r\n";
            p.expectedStatus = 400;
        } else if (roll < 85) {
            p.kind = Kind::TooLarge;
            // Only one body byte follows, so the announced length alone must bring the 413.
            p.bytes = "POST /api/restock HTTP/1.1\r\nHost: a\r\nContent-Length: 5000000\r\n\r\n[";
            p.expectedStatus = 413;
        } else if (roll < 90) {
            p.kind = Kind::UnknownRoute;
            p.bytes = "GET /api/otra HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
            p.expectedStatus = 404;
        } else if (roll < 95) {
            p.kind = Kind::Chunked;
            const QByteArray body = restockBody(1 + int(rng_.bounded(3)), p.appliedOnSuccess, false);
            const qsizetype half = body.size() / 2;
            // The body goes in two chunks with hexadecimal sizes. A 30-byte body is sent as chunks
            // of f and f, followed by the zero-size terminator.
            p.bytes = "POST /api/restock HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                + QByteArray::number(half, 16) + "\r\n" + body.left(half) + "\r\n"
                + QByteArray::number(body.size() - half, 16) + "\r\n" + body.mid(half) + "\r\n0\r\n\r\n";
            p.expectedStatus = 200;
        } else {
            p.kind = Kind::Abandoned;
            QMap<QString, qint64> never;
            const QByteArray body = restockBody(2, never, false);
            // Cuts off half of the body, so the service waits for bytes that never come. The
            // client then drops the connection.
            p.bytes = post("/api/restock", body).chopped(body.size() / 2);
            p.expectedStatus = 0;
        }
        return p;
    }

    void next()
    {
        // Checked before each request, so a slot stops at the count or at the deadline, whichever
        // comes first.
        if (issued_ >= requests_ || clock_.elapsed() > deadlineMs_) {
            // This slot is done; the last one ends the run.
            if (--active_ == 0) QThread::currentThread()->quit();
            return;
        }
        ++issued_;
        auto* socket = new QTcpSocket(this);
        // Shared by the lambdas below, which outlive this call.
        auto planned = std::make_shared<Planned>(plan());
        auto received = std::make_shared<QByteArray>();
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        const auto finish = [this, socket, planned, received](bool timedOut) {
            // The timer, readyRead, disconnected and errorOccurred can all fire for one socket, as
            // can the abort below. The property makes only the first call count.
            if (socket->property("finished").toBool()) return;
            socket->setProperty("finished", true);
            judge(*planned, *received, timedOut);
            socket->abort();
            socket->deleteLater();
            // The next request starts from the event loop, not from inside the signal handlers of
            // a socket that is being torn down.
            QTimer::singleShot(0, this, [this] { next(); });
        };
        // The timer is a child of the socket, so it goes away with it and cannot fire later.
        connect(timeout, &QTimer::timeout, socket, [finish] { finish(true); });
        connect(socket, &QTcpSocket::connected, socket, [socket, planned, finish] {
            socket->write(planned->bytes);
            // No answer is awaited; after 20 ms the request is judged with whatever arrived, and
            // the connection is aborted.
            if (planned->kind == Kind::Abandoned) QTimer::singleShot(20, socket, [finish] { finish(false); });
        });
        // Answers without Content-Length, and HTTP/1.0 ones, finish only on disconnect or on the
        // timeout.
        connect(socket, &QTcpSocket::readyRead, socket, [socket, planned, received, finish] {
            *received += socket->readAll();
            // An HTTP/1.0 answer is over when the service closes the connection.
            if (complete(*received) && planned->kind != Kind::Http10Inventory) finish(false);
        });
        connect(socket, &QTcpSocket::disconnected, socket, [socket, received, finish] {
            if (socket->isOpen()) *received += socket->readAll();
            finish(false);
        });
        connect(socket, &QTcpSocket::errorOccurred, socket, [socket, received, finish] {
            if (socket->isOpen()) *received += socket->readAll();
            finish(false);
        });
        // 20 s per request; past that, judge records a timeout.
        timeout->start(20000);
        socket->connectToHost(QHostAddress::LocalHost, port_);
    }

    // A whole answer: the head and as many body bytes as it announced.
    static bool complete(const QByteArray& answer)
    {
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = answer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // Without Content-Length the answer is never complete here, and only the close ends it.
        if (at < 0) return false;
        const qsizetype lineEnd = head.indexOf("\r\n", at);
        // Fifteen is the length of "content-length:". The value runs to the end of its header
        // line, or to the end of the head for the last header.
        const qint64 length = head.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toLongLong();
        // Compares the bytes after the blank line with the announced length, so an answer split
        // over several reads waits for all of its bytes.
        return answer.size() - (end + 4) >= length;
    }

    void judge(const Planned& p, const QByteArray& answer, bool timedOut)
    {
        QMutexLocker lock(&tally_.mutex);
        ++tally_.done;
        const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
        // Anything that does not start with an HTTP/1.1 status line counts as status 0. That holds
        // for HTTP/1.0 requests too, since the service must answer them as HTTP/1.1.
        const int status = statusLine.size() >= 2 && answer.startsWith("HTTP/1.1 ") ? statusLine[1].toInt() : 0;
        tally_.outcomes[QStringLiteral("%1: %2").arg(QLatin1String(kindName(p.kind))).arg(status)] += 1;
        if (status == 503) {
            ++tally_.refusedForCapacity;
            return;
        }
        const QString what = QStringLiteral("%1 answered %2%3").arg(QLatin1String(kindName(p.kind))).arg(status)
                                 .arg(timedOut ? QStringLiteral(" (no answer in time)") : QString());
        // A timeout fails only where an answer was expected. An abandoned request with no answer
        // passes with status 0.
        if (status != p.expectedStatus || (timedOut && p.expectedStatus != 0)) {
            tally_.failures << what + QStringLiteral(", expected %1").arg(p.expectedStatus);
            return;
        }
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        if (p.kind == Kind::Inventory || p.kind == Kind::Http10Inventory) {
            // Parses without throwing; a body that is not JSON fails the length check instead. The
            // list must hold every product, including the withdrawn one.
            const json products = json::parse(body.toStdString(), nullptr, false);
            if (!products.is_array() || products.size() != std::size_t(ids_.size()))
                tally_.failures << what + QStringLiteral(" with a wrong product list");
            return;
        }
        if (p.kind == Kind::Restock || p.kind == Kind::Chunked) {
            // The sum answered, for plain bodies (a chunked one is cut into pieces).
            qint64 sum = 0;
            if (p.kind == Kind::Restock) {
                // The sum covers every q sent, unknown ids included, while appliedOnSuccess counts
                // only known ids.
                const json sent = json::parse(p.bytes.mid(p.bytes.indexOf("\r\n\r\n") + 4).toStdString());
                for (const json& e : sent) sum += e.at("q").get<qint64>();
            }
            const json reply = json::parse(body.toStdString(), nullptr, false);
            if (!reply.is_object() || reply.value("status", "") != "success"
                || (p.kind == Kind::Restock && reply.value("itemsAdded", qint64(-1)) != sum))
                tally_.failures << what + QStringLiteral(" with a wrong answer: ") + QString::fromUtf8(body);
        }
        // Reached only after the expected status, so units are added only for accepted restocks.
        for (auto it = p.appliedOnSuccess.cbegin(); it != p.appliedOnSuccess.cend(); ++it)
            tally_.accepted[it.key()] += it.value();
    }

    quint16 port_;
    QStringList ids_;
    int requests_;
    int concurrency_;
    qint64 deadlineMs_;
    Tally& tally_;
    QRandomGenerator rng_;
    QElapsedTimer clock_;
    int issued_ = 0;
    // Slots still issuing requests.
    int active_ = 0;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0.
    const int requests = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int concurrency = argc > 2 ? QByteArray(argv[2]).toInt() : 50;
    const int seconds = argc > 3 ? QByteArray(argv[3]).toInt() : 300;

    QTemporaryDir dir;
    DatabaseHelper helper(dir.filePath(QStringLiteral("tendexa.db")),
                          InstallSettings::fromValues(QStringLiteral("clave123"), QStringLiteral("4321"),
                                                      QStringLiteral("9876"), dir.filePath(QStringLiteral("gen.txt"))));
    helper.database();
    SystemClock clock;
    ProviderContainer container(helper, clock);
    QMap<QString, qint64> initial;
    // Stock per product before any request, the base for the final check.
    for (const Product& p : container.productRepositoryProvider().getAll()) initial[p.id] = p.stock;

    // A port that was free a moment ago, released again for the service to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    InventoryNotifier& inventory = container.inventoryProvider();
    int reloads = 0;
    // Every committed change reaches the inventory list through this callback, which reloads
    // counts.
    SyncService service(helper,
                        [&](const QList<std::pair<QString, qint64>>& changes) {
                            ++reloads;
                            inventory.applyStockChanges(changes);
                        },
                        clock, port, QHostAddress(QHostAddress::LocalHost));
    qint64 logLines = 0;
    service.setConsoleSink([&logLines](const QString&) { ++logLines; });
    service.setAddressLister([] {
        InterfaceAddress lan;
        lan.name = lan.humanName = QStringLiteral("wlan0");
        lan.ip = QHostAddress(QStringLiteral("192.168.1.20"));
        lan.prefixLength = 24;
        return QList<InterfaceAddress>{lan};
    });
    service.startServer();

    Tally tally;
    QThread clientThread;
    // Created without a parent so it can be moved to the client thread. Its sockets then belong to
    // that thread, while the service runs on this one.
    Clients* clients = new Clients(port, initial.keys(), requests, concurrency, qint64(seconds) * 1000, tally);
    clients->moveToThread(&clientThread);
    QObject::connect(&clientThread, &QThread::started, clients, [clients] { clients->start(); });
    // The client thread ends when the last slot quits it, which stops app.exec below.
    QObject::connect(&clientThread, &QThread::finished, &app, &QCoreApplication::quit);
    QObject::connect(&clientThread, &QThread::finished, clients, &QObject::deleteLater);
    QElapsedTimer elapsed;
    elapsed.start();
    clientThread.start();
    app.exec();
    // Joins the thread before the tally is read without its lock.
    clientThread.wait();
    const double secondsTaken = elapsed.elapsed() / 1000.0;

    // The service still answers, and every unit is accounted for. (The closes of the last
    // connections are handled first.)
    QStringList failures = tally.failures;
    {
        // One more second of events lets the service handle the closes of the last connections
        // before it is checked.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000) app.processEvents(QEventLoop::AllEvents, 20);
        QTcpSocket last;
        last.connectToHost(QHostAddress::LocalHost, port);
        QByteArray answer;
        if (last.waitForConnected(5000)) {
            last.write("GET /api/inventory HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
            QElapsedTimer wait;
            wait.start();
            // The inventory body is a JSON array, so a closing bracket ends the answer; otherwise
            // it waits up to 10 s.
            while (wait.elapsed() < 10000 && !answer.endsWith("]")) {
                app.processEvents(QEventLoop::AllEvents, 20);
                last.waitForReadyRead(20);
                answer += last.readAll();
            }
        }
        if (!answer.startsWith("HTTP/1.1 200"))
            failures << QStringLiteral("the service no longer answers: \"%1\"").arg(QString::fromUtf8(answer.left(200)));
    }
    QMap<QString, qint64> listed;
    // The provider's list, compared with the stored stock to show that every accepted change
    // reached it.
    for (const Product& p : inventory.value().value()) listed[p.id] = p.stock;
    for (const Product& p : container.productRepositoryProvider().getAll()) {
        // A product with no accepted restock expects its initial stock.
        const qint64 expected = initial.value(p.id) + tally.accepted.value(p.id);
        if (p.stock != expected)
            failures << QStringLiteral("%1: stock %2, expected %3").arg(p.nombre).arg(p.stock).arg(expected);
        // The list on screen followed every committed restock.
        if (listed.value(p.id, -1) != p.stock)
            failures << QStringLiteral("%1: listed with stock %2, stored %3").arg(p.nombre).arg(listed.value(p.id)).arg(p.stock);
    }

    std::printf("%d requests at concurrency %d in %.1f s (%.0f requests/s), %d refused for capacity (503), "
                "%lld log lines, %d inventory list updates\n",
                tally.done, concurrency, secondsTaken, tally.done / secondsTaken, tally.refusedForCapacity,
                logLines, reloads);
    for (auto it = tally.outcomes.cbegin(); it != tally.outcomes.cend(); ++it)
        std::printf("  %-34s %d\n", qPrintable(it.key()), it.value());
    // done falls short only when the deadline stopped the slots.
    if (tally.done < requests) std::printf("stopped by the time limit after %d of %d requests\n", tally.done, requests);
    // Only the first 20 failures are printed; the count follows.
    for (const QString& failure : failures.mid(0, 20)) std::printf("FAILURE: %s\n", qPrintable(failure));
    if (!failures.isEmpty()) {
        std::printf("%lld failure(s)\n", qlonglong(failures.size()));
        // Exit status 1 on any failure, so a script running the load can tell.
        return 1;
    }
    std::printf("stock of every product = initial + accepted restocks, the same in the list on screen; "
                "the service still answers\n");
    return 0;
}
