/*
 * Checks the two settings-backed providers against a fresh test database. It covers their defaults
 * and how the stored card-payment text maps to a boolean. It also checks that writes outlive a
 * reopen, and that a deleted store-name row reads as the default and is written again by update.
 * Finally, an insert refused by the database must leave both values and their change signals
 * untouched.
 */
#include "test_support.h"

#include "core/database/sqlite.h"
#include "providers/settings_provider.h"

#include <QtTest>

class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void defaultsOfANewDatabase();
    // Each row pairs a raw stored text with the expected switch state. Only the exact strings "1"
    // and "true" read as on. Case variants, a leading blank, an empty string and any other word
    // all read as off.
    void cardSwitchReading_data();
    void cardSwitchReading();
    void setEnabledPersists();
    void missingStoreNameRowReadsDefaultAndUpdateRecreatesIt();
    void failedWriteLeavesValueUnchanged();
};

void TestSettingsStore::defaultsOfANewDatabase()
{
    TestDb t;
    QCOMPARE(t.container->storeNameProvider().value(), QStringLiteral("Mi Tienda"));
    QCOMPARE(t.container->cardPaymentEnabledProvider().value(), false);
}

void TestSettingsStore::cardSwitchReading_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("TRUE") << "TRUE" << false;
    QTest::newRow("True") << "True" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("si") << "si" << false;
    QTest::newRow("1 with blank") << " 1" << false;
}

void TestSettingsStore::cardSwitchReading()
{
    QFETCH(QString, stored);
    QFETCH(bool, on);
    TestDb t;
    // The row is overwritten directly in SQL, bypassing the provider's own writer, so the check
    // covers how arbitrary stored text is parsed.
    t.db().execute(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'pago_tarjeta_activo'"), {stored});
    QCOMPARE(t.container->cardPaymentEnabledProvider().value(), on);
}

void TestSettingsStore::setEnabledPersists()
{
    TestDb t;
    CardPaymentEnabledNotifier& card = t.container->cardPaymentEnabledProvider();
    // The spy counts changed emissions so the test can require exactly one per successful
    // setEnabled.
    QSignalSpy spy(&card, &StateHolder::changed);
    card.setEnabled(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(card.value());
    // setEnabled(true) must store the text "1", one of the two forms the reader accepts as on.
    QCOMPARE(t.db().query(QStringLiteral("SELECT value FROM settings WHERE key = 'pago_tarjeta_activo'"))
                 .first().value("value").toString(),
             QStringLiteral("1"));
    // Each reopen is followed by a fresh read through the container, checking that the change
    // outlived the reopen both ways, first on and then off.
    t.reopen();
    QVERIFY(t.container->cardPaymentEnabledProvider().value());
    t.container->cardPaymentEnabledProvider().setEnabled(false);
    t.reopen();
    QVERIFY(!t.container->cardPaymentEnabledProvider().value());
}

void TestSettingsStore::missingStoreNameRowReadsDefaultAndUpdateRecreatesIt()
{
    TestDb t;
    t.container->storeNameProvider().update(QStringLiteral("Abarrotes Lupita"));
    t.reopen();
    QCOMPARE(t.container->storeNameProvider().value(), QStringLiteral("Abarrotes Lupita"));

    // With the row deleted there is nothing left to update. The read must fall back to the
    // default, and update must leave exactly one row holding the new name.
    t.db().execute(QStringLiteral("DELETE FROM settings WHERE key = 'nombre_tienda'"));
    t.reopen();
    StoreNameNotifier& name = t.container->storeNameProvider();
    QCOMPARE(name.value(), QStringLiteral("Mi Tienda"));
    name.update(QStringLiteral("La Esquina"));
    QCOMPARE(name.value(), QStringLiteral("La Esquina"));
    const QList<Row> rows = t.db().query(QStringLiteral("SELECT value FROM settings WHERE key = 'nombre_tienda'"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("value").toString(), QStringLiteral("La Esquina"));
}

void TestSettingsStore::failedWriteLeavesValueUnchanged()
{
    TestDb t;
    StoreNameNotifier& name = t.container->storeNameProvider();
    CardPaymentEnabledNotifier& card = t.container->cardPaymentEnabledProvider();
    // The trigger makes every INSERT into settings abort, and that failure must reach the caller
    // as DatabaseError from both writers.
    t.db().execute(QStringLiteral("CREATE TRIGGER no_writes BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'x'); END"));
    QSignalSpy nameSpy(&name, &StateHolder::changed);
    QSignalSpy cardSpy(&card, &StateHolder::changed);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, name.update(QStringLiteral("Otra")));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, card.setEnabled(true));
    // After the throws, the in-memory values are still the defaults and no changed signal was
    // emitted, so state moves only after a successful write.
    QCOMPARE(name.value(), QStringLiteral("Mi Tienda"));
    QVERIFY(!card.value());
    QCOMPARE(nameSpy.count() + cardSpy.count(), 0);
    // Reopening confirms that the refused writes left nothing in the file either.
    t.reopen();
    QCOMPARE(t.container->storeNameProvider().value(), QStringLiteral("Mi Tienda"));
    QVERIFY(!t.container->cardPaymentEnabledProvider().value());
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
