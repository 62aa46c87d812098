// Shop-scale labels: reading a label under each layout, the line it charges, the counter's
// scan path with its refusals, the bulk product's "Código de báscula" and the layout in Ajustes,
// over real database files.
#include "pos_fixture.h"

#include "core/errors.h"
#include "core/format.h"
#include "providers/inventory_provider.h"
#include "providers/scale_label_provider.h"
#include "repositories/bulk_product_repository.h"
#include "screens/inventory_screen.h"
#include "screens/scale_label_panel.h"
#include "services/scale_label.h"
#include "widgets/form_field.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>

namespace {

// The defaults are prefix 20, five item digits, weight value and enabled. This is the layout
// stored in initTestCase and restored at the end of layoutInAjustes.
ScaleLabelLayout layout(int prefix = 20, int digits = 5, bool weight = true, bool enabled = true)
{
    ScaleLabelLayout l;
    l.enabled = enabled;
    l.prefix = prefix;
    l.itemDigits = digits;
    l.value = weight ? ScaleLabelLayout::Value::Weight : ScaleLabelLayout::Value::Price;
    return l;
}

// Scale codes are kept without leading zeros. labels() matches a label's item code to
// codigo_bascula by plain string equality, so item digits 00007 must come out as "7" to find
// Jamón.
const QList<BulkProduct> kBulk{
    {"1", QString::fromUtf8("Queso Oaxaca"), 180.00, "12345"},
    {"2", QString::fromUtf8("Jamón"), 99.99, "7"},
    {"3", QString::fromUtf8("Sal"), 1.00, "55"},
};

} // namespace

// Lets ScaleLabelLayout be a QTest data column read back with QFETCH in labels().
Q_DECLARE_METATYPE(ScaleLabelLayout)

class TestScaleLabels : public QObject {
    Q_OBJECT

private slots:
    // Valid rows follow the EAN-13 weighting. For 2012345003453, the twelve digits weighted
    // 1,3,1,3… give 15 + 3 × 14 = 57, and 10 − 7 = 3 is the last digit. A wrong length or a letter
    // expects false, not an exception.
    void checkDigit_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a retail code") << "4006381333931" << true;
        QTest::newRow("its check digit off by one") << "4006381333932" << false;
        QTest::newRow("a scale label") << "2012345003453" << true;
        QTest::newRow("the label, off by one") << "2012345003454" << false;
        QTest::newRow("check digit 1") << "2000007001251" << true;
        QTest::newRow("twelve digits") << "201234500345" << false;
        QTest::newRow("a letter") << "20123450034a3" << false;
    }
    void checkDigit()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(hasValidEan13CheckDigit(code), valid);
    }

    void labels_data()
    {
        QTest::addColumn<ScaleLabelLayout>("layout");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");  // empty: an ordinary barcode
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("refusal");

        // 20 | 12345 | 00345 | 3 reads item 12345, Queso Oaxaca at 180.00, and 0.345 kg. Since
        // 0.345 × 180.00 = 62.10, the line costs 6210 cents and its name carries the weight.
        QTest::newRow("weight: 0.345 kg at 180.00") << layout() << "2012345003453" << "Queso Oaxaca 0.345 kg"
                                                   << qint64(6210) << "";
        // 0.005 kg of Sal at 1.00 is half a cent, which must come out as 1 cent.
        QTest::newRow("weight: half a cent goes up") << layout() << "2000055000053" << "Sal 0.005 kg" << qint64(1) << "";
        // 0.125 × 99.99 = 12.49875, which rounds to 12.50. The item digits 00007 must still find
        // product "7".
        QTest::newRow("weight: 12.49875 is 12.50, item code with zeros")
            << layout() << "2000007001251" << QString::fromUtf8("Jamón 0.125 kg") << qint64(1250) << "";
        // In the price layout, the value digits 06210 are the amount itself, and the name gets no
        // weight.
        QTest::newRow("price layout") << layout(20, 5, false) << "2012345062108" << "Queso Oaxaca" << qint64(6210) << "";
        // Six item digits leave four value digits: 012345 and 0345, the same cheese and weight.
        QTest::newRow("six item digits") << layout(20, 6) << "2001234503457" << "Queso Oaxaca 0.345 kg" << qint64(6210)
                                         << "";
        QTest::newRow("prefix 21") << layout(21) << "2112345003450" << "Queso Oaxaca 0.345 kg" << qint64(6210) << "";
        // Refusal rows expect an AppException whose message is compared in the catch. Either
        // readScaleLabel or scaleLabelLine may be the one that throws.
        QTest::newRow("check digit off by one")
            << layout() << "2012345003454" << "" << qint64(0)
            << QString::fromUtf8("Etiqueta de báscula no válida (dígito verificador): 2012345003454. Vuelva a escanear.");
        // The check digit is right, but a zero weight is refused as nothing to charge.
        QTest::newRow("no weight") << layout() << "2012345000001" << "" << qint64(0)
                                   << QString::fromUtf8("La etiqueta de báscula no marca un peso cobrable: 2012345000001");
        // These rows expect no label at all: another prefix, a code outside 20–29, labels switched
        // off, or only twelve digits.
        QTest::newRow("another prefix is a barcode") << layout(20) << "2112345003450" << "" << qint64(0) << "";
        QTest::newRow("outside 20-29 is a barcode") << layout() << "4006381333931" << "" << qint64(0) << "";
        QTest::newRow("labels off") << layout(20, 5, true, false) << "2012345003453" << "" << qint64(0) << "";
        QTest::newRow("twelve digits") << layout() << "201234500345" << "" << qint64(0) << "";
    }
    void labels()
    {
        QFETCH(ScaleLabelLayout, layout);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(qint64, cents);
        QFETCH(QString, refusal);
        try {
            const std::optional<ScaleLabel> label = readScaleLabel(code, layout);
            // A label is expected whenever the row names a line or a refusal, since a refusal may
            // come later from scaleLabelLine.
            QCOMPARE(label.has_value(), !name.isEmpty() || !refusal.isEmpty());
            if (!label) return;
            const auto bulk = std::find_if(kBulk.begin(), kBulk.end(),
                                           [&](const BulkProduct& b) { return b.codigo_bascula == label->itemCode; });
            QVERIFY(bulk != kBulk.end());
            const Product line = scaleLabelLine(*bulk, *label, layout, code);
            // Getting here means scaleLabelLine returned normally, so a row that expected a
            // refusal fails.
            QVERIFY2(refusal.isEmpty(), "a refused label made a line");
            QCOMPARE(line.nombre, name);
            QCOMPARE(toCents(line.precio_venta), cents);
            // A label line is a manual line: its id has the manual_ prefix, and the scanned code
            // is kept as its barcode.
            QVERIFY(line.id.startsWith("manual_"));
            QCOMPARE(line.codigo_barras, code);
        } catch (const AppException& e) {
            // A row that expects success but throws fails here, because its expected message is
            // empty.
            QCOMPARE(e.message(), refusal);
        }
    }

    void initTestCase()
    {
        // One Counter serves every slot. The slots clear the cart and put the layout back so that
        // later rows start clean.
        counter = std::make_unique<Counter>();
        BulkProductRepository& bulk = counter->c().bulkProductRepositoryProvider();
        for (const BulkProduct& b : kBulk) bulk.insertBulkProduct(b);
        // A product whose own barcode is a well-formed label of an item code nobody has, and one
        // in another prefix.
        counter->t.db().execute("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, precio_venta, "
                                "activo) VALUES ('propio', '2099999001233', 'Pan de la casa', 9, 1, 8.5, 1), "
                                "('otro', '2100000000005', 'Tortillas', 9, 1, 22, 1)");
        // 'propio' carries a barcode that parses as a valid label for item 99999, which no bulk
        // product has. 'otro' has prefix 21. Both were inserted by raw SQL, so the inventory is
        // reloaded to see them.
        counter->c().inventoryProvider().loadProducts();
        counter->c().scaleLabelLayoutProvider().update(layout());
    }
    void cleanupTestCase() { counter.reset(); }

    void atTheCounter_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("status");
        QTest::newRow("a label adds its line") << "2012345003453" << QStringList{"Queso Oaxaca 0.345 kgx1"} << "$62.10" << ""
                                               << QString::fromUtf8("✓ Queso Oaxaca 0.345 kg — $62.10 agregado");
        // A bad check digit is refused before any product search. Both the notice and the status
        // show the message, and nothing is added.
        QTest::newRow("bad check digit: refused, no search")
            << "2012345003454" << QStringList{} << "$0.00"
            << QString::fromUtf8("Etiqueta de báscula no válida (dígito verificador): 2012345003454. Vuelva a escanear.")
            << QString::fromUtf8("Error: Etiqueta de báscula no válida (dígito verificador): 2012345003454. Vuelva a "
                                 "escanear.");
        // A well-formed label whose item code has no bulk product is refused, and the message
        // names both the code and the label.
        QTest::newRow("unknown item code: refused")
            << "2054321003453" << QStringList{} << "$0.00"
            << QString::fromUtf8("Código de báscula 54321 sin producto a granel (etiqueta 2054321003453).")
            << QString::fromUtf8("Error: Código de báscula 54321 sin producto a granel (etiqueta 2054321003453).");
        // The product barcode lookup comes before label reading, so 'propio' is added instead of
        // being refused as an unknown item code.
        QTest::newRow("a product's own barcode wins") << "2099999001233" << QStringList{"Pan de la casax1"} << "$8.50"
                                                      << "" << QString::fromUtf8("✓ Pan de la casa agregado");
        QTest::newRow("another prefix is an ordinary barcode")
            << "2100000000005" << QStringList{"Tortillasx1"} << "$22.00" << ""
            << QString::fromUtf8("✓ Tortillas agregado");
        // Prefix 21 with no matching product gives only a not-found status, with no notice.
        QTest::newRow("another prefix, unknown") << "2112345003450" << QStringList{} << "$0.00" << ""
                                                 << QString::fromUtf8("No se encontró: 2112345003450");
    }
    void atTheCounter()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        QFETCH(QString, notice);
        QFETCH(QString, status);
        Counter& c = *counter;
        c.cart().clear();
        // Any notice left by the previous row is deleted so that it is not read as this row's.
        if (Notice* n = currentNotice(c.screen)) delete n;
        c.scan(code);
        QCOMPARE(cartLines(c.cart()), lines);
        QCOMPARE(formatMoney(c.c().cartTotalByAccountProvider(0).value()), total);
        QCOMPARE(noticeText(c.screen), notice);
        QCOMPARE(c.ws()->statusText(), status);
        // Accepted or refused, each scan leaves the results hidden and the scan field empty.
        QVERIFY(!c.ws()->resultsVisible());
        QCOMPARE(c.field()->text(), QString());
    }

    void twoLabelsAreTwoLines()
    {
        Counter& c = *counter;
        c.cart().clear();
        c.scan("2012345003453");
        c.scan("2000007001251");
        QCOMPARE(cartLines(c.cart()), (QStringList{"Queso Oaxaca 0.345 kgx1", QString::fromUtf8("Jamón 0.125 kgx1")}));
        // 62.10 + 12.50 = 74.60. Each label makes its own line rather than raising a quantity.
        QCOMPARE(formatMoney(c.c().cartTotalByAccountProvider(0).value()), "$74.60");
        c.cart().clear();
    }

    void bulkProductScaleCode()
    {
        Counter& c = *counter;
        QWidget window;
        window.resize(1180, 720);
        auto* screen = new InventoryScreen(c.c(), &window);
        auto* layoutBox = new QVBoxLayout(&window);
        layoutBox->addWidget(screen);
        window.show();
        QApplication::setActiveWindow(&window);
        // Fills the bulk-product form with a fixed price of 45.00, confirms it and lets events
        // settle. The returned QPointer is null once the dialog closed and was deleted, which
        // means the product was saved. It is still set when the form stayed open with a notice.
        auto form = [&](const std::optional<BulkProduct>& editing, const QString& name, const QString& code) {
            QPointer<AppDialog> dialog = screen->_showBulkProductForm(editing);
            dialog->findChild<QLineEdit*>("bulkNombreField")->setText(name);
            dialog->findChild<QLineEdit*>("bulkPrecioField")->setText("45.00");
            dialog->findChild<QLineEdit*>("bulkBasculaField")->setText(code);
            dialog->confirm();
            settle();
            return dialog;
        };
        // Returns "(none)" when no product has that name, and a null variant when the stored code
        // is NULL.
        auto stored = [&](const QString& name) {
            const QList<Row> rows =
                c.t.db().query("SELECT codigo_bascula FROM bulk_products WHERE nombre = ?", {name});
            return rows.isEmpty() ? QVariant(QStringLiteral("(none)")) : rows.first().value("codigo_bascula");
        };

        // Leading zeros go; the code is then found as a label reads it.
        QVERIFY(form(std::nullopt, "Chorizo", "00321").isNull());
        // The leading zeros of "00321" are dropped before storing, and findByScaleCode("321") then
        // finds the product.
        QCOMPARE(stored("Chorizo"), QVariant("321"));
        QCOMPARE(c.c().bulkProductRepositoryProvider().findByScaleCode("321")->nombre, "Chorizo");

        // Refused: another product's code, letters, zero. The form stays open with a red notice.
        const QList<std::pair<QString, QString>> refused{
            {"12345", QString::fromUtf8("Error: El código de báscula 12345 ya es de \"Queso Oaxaca\".")},
            {"12a", QString::fromUtf8("\"Código de báscula\" lleva solo números, hasta 6 cifras.")},
            {"1234567", QString::fromUtf8("\"Código de báscula\" lleva solo números, hasta 6 cifras.")},
            {"000", QString::fromUtf8("\"Código de báscula\" debe ser mayor que 0.")}};
        // 12345 already belongs to Queso Oaxaca, 12a has a letter, 1234567 has seven digits, and
        // 000 is zero. Each refused form stays open and is deleted by the test before the next
        // try.
        for (const auto& [code, message] : refused) {
            QPointer<AppDialog> open = form(std::nullopt, "Longaniza", code);
            QVERIFY2(!open.isNull(), qPrintable(code));
            QCOMPARE(noticeText(screen), message);
            delete open.data();
        }
        QCOMPARE(stored("Longaniza"), QVariant("(none)"));

        // Editing keeps its own code; emptied, the product has none.
        const BulkProduct chorizo = *c.c().bulkProductRepositoryProvider().findByScaleCode("321");
        // Saving a product with its own code is not counted as a clash.
        QVERIFY(form(chorizo, "Chorizo", "321").isNull());
        QCOMPARE(stored("Chorizo"), QVariant("321"));
        QVERIFY(form(chorizo, "Chorizo", "").isNull());
        // An emptied field stores NULL, which reads back as a null variant.
        QCOMPARE(stored("Chorizo"), QVariant());
    }

    void layoutInAjustes()
    {
        Counter& c = *counter;
        ScaleLabelPanel panel(c.c());
        panel.show();
        // The switch is checked because initTestCase stored an enabled layout.
        QVERIFY(panel.findChild<ToggleSwitch*>("scaleLabelSwitch")->isChecked());
        // By keyboard: the switch off, then prefix 27, 4 digits and price.
        auto* toggle = panel.findChild<ToggleSwitch*>("scaleLabelSwitch");
        toggle->setFocus();
        // Space turns the switch off.
        QTest::keyClick(toggle, Qt::Key_Space);
        panel.findChild<QComboBox*>("scalePrefixBox")->setCurrentText("27");
        panel.findChild<QComboBox*>("scaleDigitsBox")->setCurrentText("4");
        // Index 1 of the value box is price, matching weight = false in the expected layout.
        panel.findChild<QComboBox*>("scaleValueBox")->setCurrentIndex(1);
        // With four item digits there are six value digits: 0001 is code 1, and 006210 is $62.10.
        // The last digit is computed from the twelve before it, so the text follows whatever
        // ean13CheckDigit returns.
        QCOMPARE(panel.findChild<QLabel*>("scaleExample")->text(),
                 QString::fromUtf8("Ejemplo: 27 0001 006210 %1 es el código de báscula 1 con $62.10.")
                     .arg(ean13CheckDigit(u"270001006210")));
        auto* save = panel.findChild<QPushButton*>("scaleLabelSaveButton");
        save->setFocus();
        QTest::keyClick(save, Qt::Key_Return);
        const ScaleLabelLayout expected = layout(27, 4, false, false);
        QCOMPARE(c.c().scaleLabelLayoutProvider().value(), expected);
        // Stored: a fresh read of the file gives the same layout.
        QCOMPARE(ScaleLabelLayoutNotifier(*c.t.helper).value(), expected);
        // Off: a label is an ordinary barcode again.
        c.cart().clear();
        c.scan("2012345003453");
        // With labels off, the code goes through the ordinary product search and is not found.
        QCOMPARE(c.ws()->statusText(), QString::fromUtf8("No se encontró: 2012345003453"));
        // Restores the default layout so the shared counter reads labels again.
        c.c().scaleLabelLayoutProvider().update(layout());
    }

private:
    std::unique_ptr<Counter> counter;
};

QTEST_MAIN(TestScaleLabels)
#include "tst_scale_labels.moc"
