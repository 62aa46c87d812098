/*
 * Builds the printer card of the settings screen and keeps its form in step with the stored
 * PrinterSettings. The constructor lays out and wires the widgets, then calls load(), which copies
 * the provider's current value into every field; any change the provider signals calls load()
 * again. _save() reads every field back into a fresh PrinterSettings and hands it to the provider,
 * showing any exception. _printTest() saves first so the test uses what the form shows, while
 * _openDrawer() acts on the stored settings without saving. refreshAddressHint() follows the
 * chosen kind to enable the address field and fit its caption and example.
 */
#include "screens/printer_panel.h"

#include "providers/printer_settings_provider.h"
#include "providers/provider_container.h"
#include "services/ticket_service.h"
#include "widgets/app_theme.h"
#include "widgets/card_heading.h"
#include "widgets/form_field.h"
#include "widgets/notice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Kind = PrinterSettings::Kind;

// Field captions share the theme's fieldLabel role; the caller places the label and may attach a
// buddy to it.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    theme::setRole(label, "fieldLabel");
    return label;
}

// Action buttons get a white icon and a 42-pixel minimum height to match the other controls of
// this card; the object name lets each one be found by name.
QPushButton* button(const QString& text, Icon icon, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(makeButtonIcon(icon, Qt::white), text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIconSize(buttonIconSize());
    b->setMinimumHeight(42);
    b->setAutoDefault(true); // Enter presses it when focused, like Space
    return b;
}

} // namespace

PrinterPanel::PrinterPanel(ProviderContainer& container, QWidget* parent) : QFrame(parent), container_(container)
{
    setObjectName(QStringLiteral("printerPanel"));
    theme::setRole(this, "card");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(14);

    addCardHeading(this, column, Icon::Receipt, theme::kAccent, QStringLiteral("Impresora de Tickets"),
                   QStringLiteral("Impresora térmica de 58 u 80 mm: por red (IP y puerto 9100), por USB "
                                  "(dispositivo) o por una cola del sistema. Sin impresora, los tickets se "
                                  "guardan en PDF."));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // Each item carries its Kind as an int, so load() finds the stored kind with findData and
    // _save() casts currentData back; the item order only sets what the list shows.
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("printerKindBox"));
    kind_->setAccessibleName(QStringLiteral("Tipo de impresora"));
    kind_->addItem(QStringLiteral("Sin impresora"), int(Kind::Ninguna));
    kind_->addItem(QStringLiteral("Red (IP)"), int(Kind::Red));
    kind_->addItem(QStringLiteral("USB (dispositivo)"), int(Kind::Dispositivo));
    kind_->addItem(QStringLiteral("Cola del sistema"), int(Kind::Cola));
    kind_->addItem(QStringLiteral("Guardar en PDF"), int(Kind::Pdf));
    kind_->setMinimumHeight(42);
    // Alt+T reaches the printer's settings from anywhere in Ajustes.
    QLabel* kindCaption = caption(QStringLiteral("&Tipo de impresora"), this);
    kindCaption->setBuddy(kind_);
    grid->addWidget(kindCaption, 0, 0);
    grid->addWidget(kind_, 1, 0);
    addressLabel_ = caption(QStringLiteral("Dirección"), this);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("printerAddressField"));
    address_->setAccessibleName(QStringLiteral("Dirección de la impresora"));
    address_->setMinimumHeight(42);
    grid->addWidget(addressLabel_, 0, 1);
    grid->addWidget(address_, 1, 1);
    width_ = new QComboBox(this);
    width_->setObjectName(QStringLiteral("printerWidthBox"));
    width_->setAccessibleName(QStringLiteral("Ancho del papel"));
    // The item data is the column count stored in columnas, not the width in millimetres: 80 mm
    // paper holds 48 columns, 58 mm holds 32.
    width_->addItem(QStringLiteral("80 mm (48 columnas)"), 48);
    width_->addItem(QStringLiteral("58 mm (32 columnas)"), 32);
    width_->setMinimumHeight(42);
    grid->addWidget(caption(QStringLiteral("Papel"), this), 2, 0);
    grid->addWidget(width_, 3, 0);
    codePage_ = new QComboBox(this);
    codePage_->setObjectName(QStringLiteral("printerCodePageBox"));
    codePage_->setAccessibleName(QStringLiteral("Página de códigos"));
    // The escpos code page is kept as an int in the item data and read back by _save() with a
    // cast.
    codePage_->addItem(QStringLiteral("PC858 (acentos, ñ, ¿ ¡, €)"), int(escpos::CodePage::Pc858));
    codePage_->addItem(QStringLiteral("WPC1252 (Windows Latin-1)"), int(escpos::CodePage::Wpc1252));
    codePage_->setMinimumHeight(42);
    grid->addWidget(caption(QStringLiteral("Página de códigos"), this), 2, 1);
    grid->addWidget(codePage_, 3, 1);
    pdfFolder_ = new QLineEdit(this);
    pdfFolder_->setObjectName(QStringLiteral("pdfFolderField"));
    pdfFolder_->setAccessibleName(QStringLiteral("Carpeta de tickets en PDF"));
    pdfFolder_->setMinimumHeight(42);
    // The PDF folder spans both columns of rows 4 and 5, under the paper and code page pairs.
    grid->addWidget(caption(QStringLiteral("Carpeta de tickets en PDF"), this), 4, 0, 1, 2);
    grid->addWidget(pdfFolder_, 5, 0, 1, 2);
    // Column 1, which holds the address and code page, gets twice the spare width of column 0:
    // with 300 spare pixels, 100 go left and 200 go right.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    column->addLayout(grid);

    autoPrint_ = new QCheckBox(QStringLiteral("Imprimir ticket después de cada venta"), this);
    autoPrint_->setObjectName(QStringLiteral("autoPrintCheck"));
    drawer_ = new QCheckBox(QStringLiteral("Abrir cajón en ventas en efectivo, apertura, salidas y cierre de caja"), this);
    drawer_->setObjectName(QStringLiteral("drawerCheck"));
    column->addWidget(autoPrint_);
    column->addWidget(drawer_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    save_ = button(QStringLiteral("Guardar"), Icon::Save, "savePrinterButton", this);
    QPushButton* test = button(QStringLiteral("Imprimir prueba"), Icon::Receipt, "printTestButton", this);
    QPushButton* open = button(QStringLiteral("Abrir cajón"), Icon::Cash, "openDrawerButton", this);
    theme::setRole(test, "secondary");
    theme::setRole(open, "secondary");
    buttons->addWidget(save_);
    buttons->addWidget(test);
    buttons->addWidget(open);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // This is connected before load() runs, so the first selection made there already updates the
    // address caption.
    connect(kind_, &QComboBox::currentIndexChanged, this, &PrinterPanel::refreshAddressHint);
    connect(save_, &QPushButton::clicked, this, [this] {
        // The notice appears only when the provider accepted the settings; a refusal has already
        // been shown by _save().
        if (_save()) showNotice(this, QStringLiteral("Impresora guardada"), NoticeColor::Accent);
    });
    // Enter in the address field goes through the same click as the button, so it saves and shows
    // the same notice.
    connect(address_, &QLineEdit::returnPressed, save_, &QPushButton::click);
    connect(test, &QPushButton::clicked, this, &PrinterPanel::_printTest);
    connect(open, &QPushButton::clicked, this, &PrinterPanel::_openDrawer);
    // Any change the provider signals, including one that follows this panel's own update, refills
    // the form from the stored value.
    connect(&container_.printerSettingsProvider(), &StateHolder::changed, this, &PrinterPanel::load);
    load();
}

void PrinterPanel::load()
{
    const PrinterSettings& s = container_.printerSettingsProvider().value();
    // If the stored value is not among the items, findData gives -1 and the box is left with no
    // selection; the same holds for the paper width and code page below.
    kind_->setCurrentIndex(kind_->findData(int(s.kind)));
    address_->setText(s.direccion);
    width_->setCurrentIndex(width_->findData(s.columnas));
    codePage_->setCurrentIndex(codePage_->findData(int(s.codePage)));
    pdfFolder_->setText(s.carpetaPdf);
    autoPrint_->setChecked(s.imprimirTicket);
    drawer_->setChecked(s.abrirCajon);
    // This is called directly because setting the index the box already has emits no
    // currentIndexChanged.
    refreshAddressHint();
}

void PrinterPanel::refreshAddressHint()
{
    // An empty selection gives an invalid variant, which toInt turns into 0.
    const auto kind = Kind(kind_->currentData().toInt());
    // Sin impresora and Guardar en PDF need no address, so the field is disabled for them; its
    // text stays and is still stored by _save().
    const bool needsAddress = kind == Kind::Red || kind == Kind::Dispositivo || kind == Kind::Cola;
    address_->setEnabled(needsAddress);
    // The caption and placeholder follow the same three kinds; for any other kind the caption
    // falls back to Dirección and the placeholder is cleared.
    addressLabel_->setText(kind == Kind::Red           ? QStringLiteral("IP o nombre, y puerto")
                           : kind == Kind::Dispositivo ? QStringLiteral("Dispositivo")
                           : kind == Kind::Cola        ? QStringLiteral("Nombre de la cola")
                                                       : QStringLiteral("Dirección"));
    address_->setPlaceholderText(kind == Kind::Red           ? QStringLiteral("192.168.1.50:9100")
                                 : kind == Kind::Dispositivo ? QStringLiteral("/dev/usb/lp0")
                                 : kind == Kind::Cola        ? QStringLiteral("Ticketera")
                                                             : QString());
}

bool PrinterPanel::_save()
{
    // The settings are built from scratch out of every field, including the address of a disabled
    // field, so only what the form shows is stored.
    PrinterSettings s;
    s.kind = Kind(kind_->currentData().toInt());
    s.direccion = address_->text();
    s.columnas = width_->currentData().toInt();
    s.codePage = escpos::CodePage(codePage_->currentData().toInt());
    s.carpetaPdf = pdfFolder_->text();
    s.imprimirTicket = autoPrint_->isChecked();
    s.abrirCajon = drawer_->isChecked();
    // Any std::exception from update is shown as an error notice and reported as false; the form
    // keeps what was typed.
    try {
        container_.printerSettingsProvider().update(s);
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
        return false;
    }
    return true;
}

void PrinterPanel::_printTest()
{
    // What the form shows is what is tested.
    if (!_save()) return;
    try {
        // This runs only after a successful save; its own failures are shown and the success
        // notice is skipped.
        container_.ticketProvider().printTest();
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
        return;
    }
    showNotice(this, QStringLiteral("Imprimiendo prueba"), NoticeColor::Accent);
}

void PrinterPanel::_openDrawer()
{
    try {
        // The drawer uses whatever settings are stored; unlike the test print, unsaved edits in
        // the form are not applied first.
        container_.ticketProvider().openDrawer();
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
        return;
    }
    showNotice(this, QStringLiteral("Abriendo cajón"), NoticeColor::Accent);
}
