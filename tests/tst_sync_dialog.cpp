// The "Sincronizar con Móvil" dialog over a real sync service on a loopback port; its QR code is
// read back with zbarimg.
#include "sync_fixture.h"

#include "providers/sync_provider.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/sync_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QComboBox>
#include <QtTest>

class TestSyncDialog : public QObject {
    Q_OBJECT

private slots:
    // Applied once before any case, so sizes and grabbed images use the application's theme; the
    // cast relies on the test running under a QApplication.
    void initTestCase() { theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance())); }

    void init()
    {
        // A fresh fixture for each case, so each case starts with its own container, database and
        // service.
        f = std::make_unique<SyncFixture>();
        // The container's sync service, on the fixture's loopback port instead of 8080.
        f->t.container->provide<SyncService>("syncServiceProvider", [this] {
            std::shared_ptr<SyncService> service = f->makeService(f->port);
            served = service.get();
            return service;
        });
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        // The dialog is drawn inside this window, so the window must be shown and exposed before
        // the dialog opens.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        dialog = new SyncDialog(*f->t.container, window.get());
        dialog->openModal();
        // Drawn inside the window, as every dialog.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->window(), window.get());
        // openDialogIn must find exactly this dialog in the window, so it is drawn there rather
        // than as a separate top-level window.
        QCOMPARE(openDialogIn(window.get()), dialog.data());
    }
    void cleanup()
    {
        // The QPointer is null once the dialog has deleted itself, and deleting null does nothing,
        // so this also covers the closing cases. The dialog goes first, then the window that
        // parents it, then the fixture that owns the service.
        delete dialog.data();
        window.reset();
        f.reset();
    }

    void startShowsAReadableQrCode()
    {
        QVERIFY(dialog->isModal());
        QVERIFY(button("syncStartButton")->isVisible());
        grab("sync_dialog_stopped.png");
        QTest::mouseClick(button("syncStartButton"), Qt::LeftButton);

        const QString address = QStringLiteral("192.168.1.20:%1").arg(f->port);
        QVERIFY(served->isRunning());
        QCOMPARE(label("syncAddress")->text(), "Servidor Activo en: " + address);
        QVERIFY(button("syncStopButton")->isVisible());
        QLabel* qr = label("syncQrCode");
        QVERIFY(qr->isVisible());
        // The device-independent size keeps the 180 to 220 bound the same on scaled screens; the
        // code must also be square.
        const QSizeF drawn = qr->pixmap().deviceIndependentSize();
        QVERIFY(drawn.width() >= 180 && drawn.width() <= 220);
        QCOMPARE(drawn.width(), drawn.height());

        // What the phone's camera would see: the label as drawn on the dialog.
        const QString png = dir.filePath("qr.png");
        // The label as it is drawn is decoded, not the payload string, so a code that is too small
        // or cut off would fail here.
        QVERIFY(qr->grab().save(png));
        QProcess zbar;
        zbar.start("zbarimg", {"--raw", "-q", png});
        QVERIFY(zbar.waitForFinished(20000));
        // The decoded text must equal qrPayload, and qrPayload must be "SYNC:" followed by the
        // host and port.
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), SyncDialog::qrPayload(address));
        QCOMPARE(SyncDialog::qrPayload(address), "SYNC:" + address);
        grab("sync_dialog_running.png");

        // The server shown is the real one; with one address there is nothing to pick.
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
        // The choice box is hidden when only one address is advertised.
        QVERIFY(!dialog->findChild<QComboBox*>("syncAddressChoice")->isVisible());
    }

    void theAddressIsPickedByKeyboard()
    {
        // Set before Start is clicked, so the first listing already sees both addresses. The
        // second one is marked as the default route, so it is chosen first even though it is
        // listed second.
        served->setAddressLister([] {
            QList<InterfaceAddress> own = interfaceAddresses({"10.0.0.5", "192.168.1.20"});
            own[1].defaultRoute = true;
            return own;
        });
        QTest::mouseClick(button("syncStartButton"), Qt::LeftButton);
        const QString port = ":" + QString::number(f->port);
        QCOMPARE(label("syncAddress")->text(), "Servidor Activo en: 192.168.1.20" + port);
        auto* choice = dialog->findChild<QComboBox*>("syncAddressChoice");
        QVERIFY(choice->isVisible());
        QCOMPARE(choice->count(), 2);
        // The choice takes focus when the server starts, so the keys below go to it.
        QCOMPARE(QApplication::focusWidget(), choice);
        grab("sync_dialog_choice.png");
        // A scanner's digits and Enter pick nothing and close nothing.
        QTest::keyClicks(choice, "10005");
        QTest::keyClick(choice, Qt::Key_Return);
        QCOMPARE(choice->currentText(), "192.168.1.20" + port);
        QVERIFY(dialog->isVisible() && served->isRunning());
        // The arrow picks the other network; the code follows.
        QTest::keyClick(choice, Qt::Key_Down);
        QCOMPARE(label("syncAddress")->text(), "Servidor Activo en: 10.0.0.5" + port);
        QCOMPARE(f->t.container->syncServerStateProvider().value().value(), "10.0.0.5" + port);
        const QString png = dir.filePath("qr.png");
        QVERIFY(label("syncQrCode")->grab().save(png));
        QProcess zbar;
        zbar.start("zbarimg", {"--raw", "-q", png});
        QVERIFY(zbar.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), "SYNC:10.0.0.5" + port);
        // Focus stays on the box after the change, so more arrow keys keep working.
        QCOMPARE(QApplication::focusWidget(), choice);
    }

    void stopThenStartAgain()
    {
        QTest::mouseClick(button("syncStartButton"), Qt::LeftButton);
        QTest::mouseClick(button("syncStopButton"), Qt::LeftButton);
        QVERIFY(!served->isRunning());
        QVERIFY(button("syncStartButton")->isVisible());
        QVERIFY(!label("syncQrCode")->isVisible());
        // Listening on the same port succeeds only if Stop really released the socket.
        QTcpServer probe; // the port is free again
        QVERIFY(probe.listen(QHostAddress::LocalHost, f->port));
        probe.close();

        QTest::mouseClick(button("syncStartButton"), Qt::LeftButton);
        QVERIFY(served->isRunning());
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
    }

    // One row for each way to close: the Cerrar button, Escape, and a direct close().
    void everyWayOfClosingStopsTheServer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cerrar") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close()") << "close";
    }
    void everyWayOfClosingStopsTheServer()
    {
        QFETCH(QString, how);
        QTest::mouseClick(button("syncStartButton"), Qt::LeftButton);
        QVERIFY(served->isRunning());
        if (how == "button") QTest::mouseClick(button("syncCloseButton"), Qt::LeftButton);
        else if (how == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        else dialog->close();
        // The server is stopped synchronously by the close itself, before the dialog finishes
        // deleting itself.
        QVERIFY(!served->isRunning());
        QVERIFY(waitUntil([this] { return dialog.isNull(); })); // deletes itself
        QVERIFY(!openDialogIn(window.get()));
        const auto& state = f->t.container->syncServerStateProvider().value();
        // Stopped is a data state holding an empty optional, not an error.
        QVERIFY(state.hasData() && !state.value().has_value());
        // A refused connection proves the port was closed, not just hidden in the dialog.
        QCOMPARE(f->http("GET", "/api/inventory").error, QNetworkReply::ConnectionRefusedError);
    }

    void noUsableAddress()
    {
        // Only a link-local address is listed, and it is not advertisable, so starting reports the
        // error.
        served->setAddressLister([] { return interfaceAddresses({"169.254.4.4"}, 16); });
        QTest::mouseClick(button("syncStartButton"), Qt::LeftButton);
        QLabel* error = label("syncError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), "Error: No se pudo obtener la IP local. Verifique su conexión de red.");
        // In the error state neither Start nor Stop is offered; only Cerrar remains.
        QVERIFY(!button("syncStartButton")->isVisible());
        QVERIFY(!button("syncStopButton")->isVisible());
        grab("sync_dialog_error.png");
        // Bound until closed.
        QCOMPARE(f->http("GET", "/api/inventory").status, 200);
        QTest::mouseClick(button("syncCloseButton"), Qt::LeftButton);
        QVERIFY(!served->isRunning());
        QCOMPARE(f->http("GET", "/api/inventory").error, QNetworkReply::ConnectionRefusedError);
    }

private:
    // Widgets are found by object name under the dialog.
    QPushButton* button(const char* name) { return dialog->findChild<QPushButton*>(name); }
    QLabel* label(const char* name) { return dialog->findChild<QLabel*>(name); }
    // Renders the dialog for a look; kept outside the source tree.
    void grab(const QString& name)
    {
        // Images are written only when this variable names a directory; otherwise grab() does
        // nothing.
        const QString out = qEnvironmentVariable("CAXORA_SCREENSHOT_DIR");
        if (!out.isEmpty()) dialog->grab().save(out + "/" + name);
    }

    // Holds qr.png for zbarimg; it is removed with the test object.
    QTemporaryDir dir;
    std::unique_ptr<SyncFixture> f;
    // Non-owning pointer to the service the container built, or null until the factory runs.
    SyncService* served = nullptr;
    std::unique_ptr<QWidget> window;
    // A QPointer, so the dialog deleting itself after a close shows up as null.
    QPointer<SyncDialog> dialog;
};

QTEST_MAIN(TestSyncDialog)
#include "tst_sync_dialog.moc"
