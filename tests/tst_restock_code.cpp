// Restock codes applied through the inventory state holder over a real database file.
#include "test_support.h"

#include "core/errors.h"
#include "providers/inventory_provider.h"
#include "services/restock_code.h"

#include <QRandomGenerator>
#include <QtTest>
#include <nlohmann/json.hpp>

namespace {
using Stocks = QMap<QString, qint64>;

// Reads every product row straight from the database file into an id-to-stock map, so a case can
// compare what was stored with an expected map without going through the in-memory list.
Stocks stocks(Database& db)
{
    Stocks out;
    for (const Row& r : db.query(QStringLiteral("SELECT id, stock FROM products")))
        out.insert(r.value("id").toString(), r.value("stock").toLongLong());
    return out;
}

// Takes base by value and overwrites or adds each listed id. For example, with(kInitial, {{"p1",
// 15}}) is kInitial with p1 changed from 10 to 15.
Stocks with(Stocks base, std::initializer_list<std::pair<QString, qint64>> changes)
{
    for (const auto& [id, stock] : changes) base[id] = stock;
    return base;
}

// A code's payload of n elements, each adding one unit to p1.
QString elements(int n)
{
    QStringList list;
    // For n = 2 this yields [{"id":"p1","q":1},{"id":"p1","q":1}], so the sum is n and p1 rises by
    // n.
    for (int i = 0; i < n; ++i) list << QStringLiteral(R"({"id":"p1","q":1})");
    return QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The ids "12", "true", the compact object text and the accented name are here so that number,
// boolean, object and escaped ids in a code can be shown to match a product by that text.
const Stocks kInitial{{"p1", 10}, {"p2", 0}, {"12", 1}, {"true", 1}, {"{\"b\":1,\"a\":[1,2]}", 1}, {"ñandú", 1}};
} // namespace

class TestRestockCode : public QObject {
    Q_OBJECT

private slots:
    // Runs before each case. It builds the database holder only on first use or after cleanup
    // dropped it, then replaces every product with kInitial.
    void init()
    {
        if (!t) t = std::make_unique<TestDb>();
        t->db().execute(QStringLiteral("DELETE FROM products")); // also the first-run sample products
        // The barcode is fixed and the name repeats the id; the cases only read id and stock.
        for (auto it = kInitial.begin(); it != kInitial.end(); ++it)
            t->db().execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock) VALUES (?, '1', ?, ?)"),
                            {it.key(), it.key(), it.value()});
        // The rows were written past the provider, so its list is reloaded here; codes() later
        // checks that list against the file.
        t->container->inventoryProvider().loadProducts();
    }
    // Cases that break the database start the next one on a new file.
    void cleanup()
    {
        // Dropping t makes the next init build a new file, so nothing a failed or
        // database-breaking case left behind reaches the next one.
        if (QTest::currentTestFailed() || brokeDatabase) t.reset();
        brokeDatabase = false;
    }

    // The recognised column is what isRestockCode must report. The sum column is what
    // applyRestockCode returns when error is empty. The after column is the stock map expected in
    // the file afterwards, whether or not the code was refused.
    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<qint64>("sum");        // when no error is expected
        QTest::addColumn<QString>("error");     // a fragment of the refusal; empty when none
        QTest::addColumn<Stocks>("after");

        const qint64 none = 0;
        // none fills the sum column on rows where the code is refused or sums to zero.
        QTest::newRow("empty array") << "RESTOCK:[]" << true << none << QString() << kInitial;
        QTest::newRow("sums") << R"(RESTOCK:[{"id":"p1","q":5},{"id":"p2","q":3}])" << true << qint64(8) << QString()
                              << with(kInitial, {{"p1", 15}, {"p2", 3}});
        // Every q counts toward the sum, matched or not: -3 + 4 = 1. Only p2 changes, from 0 to
        // -3, so stock may go below zero.
        QTest::newRow("negative below zero and unknown id still counted")
            << R"(RESTOCK:[{"id":"p2","q":-3},{"id":"nadie","q":4}])" << true << qint64(1) << QString()
            << with(kInitial, {{"p2", -3}});
        QTest::newRow("blanks around the code") << " \t RESTOCK:[{\"id\":\"p1\",\"q\":1}] \n" << true << qint64(1)
                                                << QString() << with(kInitial, {{"p1", 11}});
        QTest::newRow("blanks inside the payload") << "RESTOCK: [ {\"q\" : 2 , \"id\" : \"p1\"} ]" << true << qint64(2)
                                                   << QString() << with(kInitial, {{"p1", 12}});
        QTest::newRow("extra members ignored") << R"(RESTOCK:[{"id":"p1","q":1,"nombre":"x","q2":2.5}])" << true
                                               << qint64(1) << QString() << with(kInitial, {{"p1", 11}});
        QTest::newRow("number id") << R"(RESTOCK:[{"id":12,"q":2}])" << true << qint64(2) << QString()
                                   << with(kInitial, {{"12", 3}});
        QTest::newRow("boolean id") << R"(RESTOCK:[{"id":true,"q":2}])" << true << qint64(2) << QString()
                                    << with(kInitial, {{"true", 3}});
        QTest::newRow("object id as compact JSON") << R"(RESTOCK:[{"id":{ "b" : 1, "a" : [1, 2] },"q":2}])" << true
                                                   << qint64(2) << QString()
                                                   << with(kInitial, {{"{\"b\":1,\"a\":[1,2]}", 3}});
        QTest::newRow("escaped unicode id") << R"(RESTOCK:[{"id":"\u00f1and\u00fa","q":2}])" << true << qint64(2)
                                            << QString() << with(kInitial, {{"ñandú", 3}});
        // Both quantities are summed (2 + 3 = 5), but neither element touches a product.
        QTest::newRow("missing and null id match nothing") << R"(RESTOCK:[{"q":2},{"id":null,"q":3}])" << true
                                                           << qint64(5) << QString() << kInitial;
        // A change beyond what any stock may hold is refused, even for a product that is not there.
        QTest::newRow("largest 64-bit quantity") << R"(RESTOCK:[{"id":"nadie","q":9223372036854775807}])" << true
                                                 << none << "fuera del rango" << kInitial;
        QTest::newRow("smallest 64-bit quantity") << R"(RESTOCK:[{"id":"nadie","q":-9223372036854775808}])" << true
                                                  << none << "fuera del rango" << kInitial;
        // A change of 999999999 is accepted on its own; the rows below refuse 1000000000 either
        // way, so a single change is bounded at ±999999999.
        QTest::newRow("largest change") << R"(RESTOCK:[{"id":"nadie","q":999999999}])" << true << qint64(999999999)
                                        << QString() << kInitial;
        // p1 goes from 10 + 999999989 to 999999999, and p2 from 0 to -999999999. Both land exactly
        // on the edge and are kept; the sum is 999999989 − 999999999 = −10.
        QTest::newRow("largest changes either way") << R"(RESTOCK:[{"id":"p1","q":999999989},{"id":"p2","q":-999999999}])"
                                                    << true << qint64(-10) << QString()
                                                    << with(kInitial, {{"p1", 999999999}, {"p2", -999999999}});
        // All or nothing: the second element would leave a stock no store accepts, so the first is not kept.
        QTest::newRow("stock pushed out of range undoes the whole code")
            << R"(RESTOCK:[{"id":"p2","q":5},{"id":"p1","q":999999999}])" << true << none << "debe quedar entre"
            << kInitial;

        // Recognition is case-sensitive and tied to the start of the text (after blanks, per the
        // blanks row). Unrecognised text still reaches applyRestockCode, which must throw.
        QTest::newRow("lower-case prefix is no code") << R"(restock:[{"id":"p1","q":5}])" << false << none
                                                      << "no es un código" << kInitial;
        QTest::newRow("prefix not at the start") << R"(x RESTOCK:[{"id":"p1","q":5}])" << false << none
                                                 << "no es un código" << kInitial;
        // Element 2 is refused before anything is written, and elements in the message are
        // numbered from 1.
        QTest::newRow("fraction after a good element changes nothing")
            << R"(RESTOCK:[{"id":"p1","q":5},{"id":"p2","q":2.5},{"id":"p2","q":1}])" << true << none
            << "elemento 2 debe ser un número entero" << kInitial;
        QTest::newRow("change past the limit after a good one")
            << R"(RESTOCK:[{"id":"p1","q":5},{"id":"p2","q":1000000000}])" << true << none
            << "elemento 2 está fuera del rango permitido" << kInitial;
        QTest::newRow("negative change past the limit") << R"(RESTOCK:[{"id":"p1","q":-1000000000}])" << true << none
                                                        << "fuera del rango permitido" << kInitial;
        // q must be an integer in the JSON text itself: 2.0 and 1e2 are refused even though their
        // values are whole.
        QTest::newRow("2.0 is not an integer") << R"(RESTOCK:[{"id":"p1","q":2.0}])" << true << none
                                               << "número entero" << kInitial;
        QTest::newRow("1e2 is not an integer") << R"(RESTOCK:[{"id":"p1","q":1e2}])" << true << none
                                               << "número entero" << kInitial;
        QTest::newRow("string q") << R"(RESTOCK:[{"id":"p1","q":"2"}])" << true << none << "número entero" << kInitial;
        QTest::newRow("boolean q") << R"(RESTOCK:[{"id":"p1","q":true}])" << true << none << "número entero" << kInitial;
        QTest::newRow("null q") << R"(RESTOCK:[{"id":"p1","q":null}])" << true << none << "Falta la cantidad" << kInitial;
        QTest::newRow("missing q") << R"(RESTOCK:[{"id":"p1"}])" << true << none << "Falta la cantidad" << kInitial;
        // 9223372036854775808 is one past the signed 64-bit maximum. These rows separate a number
        // outside 64-bit range ("64 bits") from one inside it but past the change limit ("fuera
        // del rango").
        QTest::newRow("q above 64 bits, unsigned range") << R"(RESTOCK:[{"id":"p1","q":9223372036854775808}])" << true
                                                         << none << "64 bits" << kInitial;
        QTest::newRow("q at the unsigned maximum") << R"(RESTOCK:[{"id":"p1","q":18446744073709551615}])" << true
                                                   << none << "64 bits" << kInitial;
        QTest::newRow("q far above 64 bits") << R"(RESTOCK:[{"id":"p1","q":123456789012345678901234567890}])" << true
                                             << none << "64 bits" << kInitial;
        QTest::newRow("q below 64 bits") << R"(RESTOCK:[{"id":"p1","q":-9223372036854775809}])" << true << none
                                         << "64 bits" << kInitial;
        // 5000 elements of +1 on p1 give sum 5000 and p1 = 10 + 5000 = 5010; one more element is
        // refused.
        QTest::newRow("the most elements allowed") << "RESTOCK:" + elements(5000) << true << qint64(5000) << QString()
                                                   << with(kInitial, {{"p1", 5010}});
        QTest::newRow("one element too many") << "RESTOCK:" + elements(5001) << true << none << "hasta 5000" << kInitial;
        // These rows carry the prefix, so isRestockCode reports true and the refusal comes from
        // the payload.
        QTest::newRow("empty payload") << "RESTOCK:" << true << none << "no es JSON válido" << kInitial;
        QTest::newRow("not JSON") << "RESTOCK:[{id:p1,q:5}]" << true << none << "no es JSON válido" << kInitial;
        QTest::newRow("truncated") << R"(RESTOCK:[{"id":"p1","q":5},)" << true << none << "no es JSON válido" << kInitial;
        QTest::newRow("trailing garbage") << R"(RESTOCK:[{"id":"p1","q":5}] x)" << true << none << "no es JSON válido"
                                          << kInitial;
        QTest::newRow("object, not an array") << R"(RESTOCK:{"id":"p1","q":5})" << true << none << "lista JSON" << kInitial;
        QTest::newRow("number, not an array") << "RESTOCK:5" << true << none << "lista JSON" << kInitial;
        QTest::newRow("element not an object after a good one") << R"(RESTOCK:[{"id":"p1","q":5},["p2",3]])" << true
                                                                << none << "elemento 2 no es un objeto" << kInitial;
        // 200000 open brackets, and an id nested 100000 deep, must both end in a nesting refusal
        // rather than a crash.
        QTest::newRow("deep nesting") << "RESTOCK:" + QString(200000, '[') << true << none << "anidamiento" << kInitial;
        QTest::newRow("deep nesting in an id") << "RESTOCK:[{\"q\":1,\"id\":" + QString(100000, '[') + QString(100000, ']') + "}]"
                                               << true << none << "anidamiento" << kInitial;
    }
    // For each row it checks recognition, then either the returned sum or a refusal whose message
    // contains the fragment. In both cases it compares the file's stocks and the provider's list
    // with after.
    void codes()
    {
        QFETCH(QString, code);
        QFETCH(bool, recognised);
        QFETCH(qint64, sum);
        QFETCH(QString, error);
        QFETCH(Stocks, after);

        // Recognition is checked apart from applying, so unrecognised rows still go through
        // applyRestockCode below.
        QCOMPARE(isRestockCode(code), recognised);
        InventoryNotifier& inventory = t->container->inventoryProvider();
        if (error.isEmpty()) {
            QCOMPARE(applyRestockCode(code, inventory), sum);
        } else {
            try {
                applyRestockCode(code, inventory);
                // Reached only when nothing was thrown. An exception of another type escapes the
                // catch and fails the case.
                QFAIL("the code was accepted");
            } catch (const AppException& e) {
                // The actual message is printed on a mismatch.
                QVERIFY2(e.message().contains(error), qPrintable(e.message()));
            }
        }
        // Checked after refusals too, so a write kept from an earlier good element would show up
        // here.
        QCOMPARE(stocks(t->db()), after);
        // The list follows what was applied.
        QVERIFY(inventory.value().hasData());
        // Every listed product must carry the stock the file holds; after.value gives 0 for an id
        // missing from the map.
        for (const Product& p : inventory.value().value()) QCOMPARE(p.stock, after.value(p.id));
    }

    // One reload per applied code, whatever its size: three elements with one unknown id give one
    // reload, an empty code gives another, and a refused code gives none.
    void reloadsOnceForEachAppliedCode()
    {
        InventoryNotifier& inventory = t->container->inventoryProvider();
        int reloads = 0;
        QObject watcher; // ends the connection with this case
        // The bool from isLoading adds 1 only when the state is loading at the signal, so other
        // changed emissions are not counted.
        connect(&inventory, &StateHolder::changed, &watcher, [&] { reloads += inventory.value().isLoading(); });
        applyRestockCode(R"(RESTOCK:[{"id":"p1","q":1},{"id":"p2","q":1},{"id":"x","q":1}])", inventory);
        QCOMPARE(reloads, 1);
        applyRestockCode("RESTOCK:[]", inventory);
        QCOMPARE(reloads, 2);
        QVERIFY_THROWS_EXCEPTION(AppException, applyRestockCode(R"(RESTOCK:[{"id":"p1","q":0.5}])", inventory));
        QCOMPARE(reloads, 2);
    }

    // Two failures that strike after p1's element was applied; in both, p1 must stay at 10.
    void aFailureInTheDatabaseUndoesTheWholeCode()
    {
        InventoryNotifier& inventory = t->container->inventoryProvider();
        // A stock that would leave 64 bits, after an element that was fine.
        t->db().execute(QStringLiteral("UPDATE products SET stock = ? WHERE id = 'p2'"),
                        {std::numeric_limits<qint64>::max() - 5});
        // p2 at max − 5 plus 10 would leave 64 bits, so the code throws an AppException and p1's
        // +4 is rolled back.
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 applyRestockCode(R"(RESTOCK:[{"id":"p1","q":4},{"id":"p2","q":10}])", inventory));
        QCOMPARE(stocks(t->db()).value("p1"), 10);
        // A statement the database itself refuses, after an element that was fine.
        t->db().execute(QStringLiteral("UPDATE products SET stock = 0 WHERE id = 'p2'"));
        // The trigger aborts any stock update of p2, so the second element fails inside the
        // database and surfaces as a DatabaseError.
        t->db().executeScript(QStringLiteral("CREATE TRIGGER bloqueo BEFORE UPDATE OF stock ON products "
                                             "WHEN NEW.id = 'p2' BEGIN SELECT RAISE(ABORT, 'bloqueado'); END"));
        // The trigger stays in the file, so cleanup must discard this database before the next
        // case.
        brokeDatabase = true;
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 applyRestockCode(R"(RESTOCK:[{"id":"p1","q":4},{"id":"p2","q":1}])", inventory));
        QCOMPARE(stocks(t->db()).value("p1"), 10);
    }

    // 400 rounds feed parseRestockElements and readRestockItems directly, without the prefix. Odd
    // rounds use raw bytes and even rounds draw from a JSON-like alphabet. Sizes stay below 64 for
    // the first 200 rounds and below 4096 after.
    void noiseNeverCrashes()
    {
        // Random bytes and random JSON-ish text of assorted sizes: always a clean refusal or a sum.
        QRandomGenerator rng(20240305);
        const QByteArray alphabet = QByteArrayLiteral("[]{}\",:-.0123456789eEqidtrufalsn \\u");
        int refused = 0;
        for (int round = 0; round < 400; ++round) {
            QByteArray payload;
            const int size = int(rng.bounded(round < 200 ? 64 : 4096));
            for (int i = 0; i < size; ++i)
                payload += round % 2 ? char(rng.bounded(256)) : alphabet.at(int(rng.bounded(alphabet.size())));
            // Inputs that parse are simply discarded; any exception other than AppException fails
            // the case.
            try {
                const auto elements = parseRestockElements(payload.toStdString());
                readRestockItems(elements);
            } catch (const AppException&) {
                ++refused;
            }
        }
        // More than 350 of the 400 inputs must be refused; the fixed seed makes the count the same
        // on every run.
        QVERIFY(refused > 350);
    }

private:
    // Kept across cases until cleanup resets it.
    std::unique_ptr<TestDb> t;
    // Set by a case that leaves the file unusable for later ones; cleanup reads and clears it.
    bool brokeDatabase = false;
};

QTEST_GUILESS_MAIN(TestRestockCode)
#include "tst_restock_code.moc"
