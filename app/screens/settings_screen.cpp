/*
 * Builds the administrators' settings page inside a vertical scroll area: a card-payment panel, a
 * store-name panel, then the backup, printer and scale-label panels. refreshCardPanel redraws the
 * whole card panel (switch, colors, badge and tile texts) from the card-payment provider's value,
 * and runs again whenever that provider emits changed. The switch writes to the provider through
 * _onCardSwitch. The store name is edited in a FormField and saved by _saveStoreName, from the
 * button or from Enter. The name provider's changed signal updates the field's placeholder. A
 * provider that throws is reported as an error notice.
 */
#include "screens/settings_screen.h"

#include "providers/provider_container.h"
#include "providers/settings_provider.h"
#include "screens/backup_panel.h"
#include "screens/printer_panel.h"
#include "screens/scale_label_panel.h"
#include "widgets/app_theme.h"
#include "widgets/form_field.h"
#include "widgets/notice.h"
#include "widgets/toggle_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Title and icon for one tile under the card switch, with the text shown while card payment is on
// and the text shown while it is off.
struct TileText {
    QString title;
    QString on;
    QString off;
    Icon icon;
};

// The constructor builds one tile per entry, in this order, into tiles_. refreshCardPanel then
// indexes both by the same i, so the two must stay in step. The second entry has the same text for
// on and off.
const TileText kTiles[] = {
    {QStringLiteral("Botón en POS"),
     QStringLiteral("Visible: botón \"Pago con Tarjeta\" con confirmación directa del total."),
     QStringLiteral("Oculto: el POS mantiene únicamente el botón estándar de Cobrar."), Icon::PointOfSale},
    {QStringLiteral("Cuentas de Caja Separadas"),
     QStringLiteral("El efectivo esperado en caja y lo cobrado con tarjeta se contabilizan por separado."),
     QStringLiteral("El efectivo esperado en caja y lo cobrado con tarjeta se contabilizan por separado."),
     Icon::Wallet},
    {QStringLiteral("Abonos en Fiados"),
     QStringLiteral("Permite elegir Efectivo o Tarjeta al abonar o liquidar un fiado."),
     QStringLiteral("Los abonos se registran directamente en efectivo."), Icon::CreditScore},
};

// The grey used for the tint, the icons and the badge while card payment is off.
const QRgb kOffGrey = 0xFF9E9E9E;

// Plain-text format keeps the label from reading its text as rich text. Word wrap lets it fold in
// a narrow window, since horizontal scrolling is off.
QLabel* wrapped(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    theme::setRole(label, role);
    return label;
}

} // namespace

SettingsScreen::SettingsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("settingsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // no invisible Tab stop; Tab brings the focused row into view
    outer->addWidget(scroll);

    // setWidget hands the page to the scroll area. With widgetResizable, the page stretches to the
    // viewport's width, so the panels wrap instead of scrolling sideways.
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 28, 32, 32);
    column->setSpacing(0);
    scroll->setWidget(page);

    // Heading.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    heading->addWidget(iconLabel(Icon::Settings, theme::color(theme::kSecondary), 32, page));
    auto* headingText = new QVBoxLayout;
    headingText->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Ajustes del Sistema"), page);
    theme::setRole(title, "title");
    headingText->addWidget(title);
    headingText->addWidget(wrapped(QStringLiteral("Configuración exclusiva para administradores"), "subtitle", page));
    heading->addLayout(headingText, 1);
    column->addLayout(heading);
    column->addSpacing(24);

    // Card payments.
    cardPanel_ = new QFrame(page);
    cardPanel_->setObjectName(QStringLiteral("cardPanel"));
    cardPanel_->setAttribute(Qt::WA_StyledBackground);
    auto* card = new QVBoxLayout(cardPanel_);
    card->setContentsMargins(24, 22, 24, 22);
    card->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    // Left empty here; refreshCardPanel sets its pixmap and background for the on or off state.
    cardIcon_ = new QLabel(cardPanel_);
    cardIcon_->setFixedSize(48, 48);
    cardIcon_->setAlignment(Qt::AlignCenter);
    top->addWidget(cardIcon_, 0, Qt::AlignTop);
    auto* topText = new QVBoxLayout;
    topText->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto* cardTitle = new QLabel(QStringLiteral("Pago con Tarjeta"), cardPanel_);
    theme::setRole(cardTitle, "heading");
    titleRow->addWidget(cardTitle);
    // Its text and style are set by refreshCardPanel.
    statusBadge_ = new QLabel(cardPanel_);
    statusBadge_->setObjectName(QStringLiteral("cardStatusBadge"));
    titleRow->addWidget(statusBadge_);
    titleRow->addStretch(1);
    topText->addLayout(titleRow);
    topText->addWidget(wrapped(
        QStringLiteral("Habilita el cobro con tarjeta en el Punto de Venta y en abonos/pagos de Fiados, separando el "
                       "dinero en efectivo de los cobros por tarjeta en las cuentas de caja."),
        "subtitle", cardPanel_));
    top->addLayout(topText, 1);
    // refreshCardPanel sets its checked state from the provider, and a click passes the new state
    // to _onCardSwitch.
    cardSwitch_ = new ToggleSwitch(cardPanel_);
    cardSwitch_->setObjectName(QStringLiteral("cardSwitch"));
    cardSwitch_->setAccessibleName(QStringLiteral("Pago con Tarjeta"));
    cardSwitch_->setOnColor(theme::color(theme::kPurple));
    top->addSpacing(8);
    top->addWidget(cardSwitch_, 0, Qt::AlignVCenter);
    card->addLayout(top);

    auto* line = new QFrame(cardPanel_);
    theme::setRole(line, "divider");
    card->addWidget(line);

    auto* tilesRow = new QHBoxLayout;
    tilesRow->setSpacing(14);
    // Each tile frame is named cardTile, so the one stylesheet set on cardPanel_ styles every
    // tile. The icon and text stay empty until refreshCardPanel fills them.
    for (const TileText& t : kTiles) {
        Tile tile;
        tile.frame = new QFrame(cardPanel_);
        tile.frame->setObjectName(QStringLiteral("cardTile"));
        tile.frame->setAttribute(Qt::WA_StyledBackground);
        auto* tileLayout = new QVBoxLayout(tile.frame);
        tileLayout->setContentsMargins(16, 14, 16, 16);
        tileLayout->setSpacing(8);
        auto* tileHead = new QHBoxLayout;
        tileHead->setSpacing(8);
        tile.icon = new QLabel(tile.frame);
        tile.icon->setFixedSize(20, 20);
        tileHead->addWidget(tile.icon);
        tile.title = new QLabel(t.title, tile.frame);
        tile.title->setWordWrap(true); // a narrow window wraps the title instead of clipping the panel
        tile.title->setStyleSheet(QStringLiteral("font-weight: bold; color: white;"));
        tileHead->addWidget(tile.title, 1);
        tileLayout->addLayout(tileHead);
        tile.text = wrapped(QString(), "subtitle", tile.frame);
        tile.text->setObjectName(QStringLiteral("tileText"));
        // Reserves three lines of text, so a tile does not shrink when its text switches to a
        // shorter on or off version.
        tile.text->setMinimumHeight(tile.text->fontMetrics().lineSpacing() * 3);
        tile.text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        tileLayout->addWidget(tile.text, 1);
        tilesRow->addWidget(tile.frame, 1);
        tiles_ << tile;
    }
    card->addLayout(tilesRow);
    column->addWidget(cardPanel_);
    column->addSpacing(20);

    // Business data.
    auto* business = new QFrame(page);
    business->setObjectName(QStringLiteral("businessPanel"));
    theme::setRole(business, "card");
    auto* biz = new QVBoxLayout(business);
    biz->setContentsMargins(24, 22, 24, 24);
    biz->setSpacing(16);
    auto* bizTop = new QHBoxLayout;
    bizTop->setSpacing(16);
    auto* shopIcon = new QLabel(business);
    shopIcon->setFixedSize(48, 48);
    shopIcon->setAlignment(Qt::AlignCenter);
    shopIcon->setPixmap(iconPixmap(Icon::Store, theme::color(theme::kSecondary), 26));
    shopIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(theme::cssAlpha(theme::kAccent, 40)));
    bizTop->addWidget(shopIcon, 0, Qt::AlignTop);
    auto* bizText = new QVBoxLayout;
    bizText->setSpacing(6);
    auto* bizTitle = new QLabel(QStringLiteral("Datos del Negocio"), business);
    theme::setRole(bizTitle, "heading");
    bizText->addWidget(bizTitle);
    bizText->addWidget(wrapped(QStringLiteral("Nombre que se muestra en la barra lateral y en los reportes PDF"),
                               "subtitle", business));
    bizTop->addLayout(bizText, 1);
    biz->addLayout(bizTop);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(12);
    // The field starts with the stored name. Later provider changes only update its placeholder,
    // through refreshStoreHint.
    _storeNameCtrl = new FormField(QStringLiteral("Nombre de la tienda"), Icon::Store, business);
    _storeNameCtrl->edit()->setObjectName(QStringLiteral("storeNameField"));
    _storeNameCtrl->setText(container_.storeNameProvider().value());
    fieldRow->addWidget(_storeNameCtrl, 1, Qt::AlignBottom);
    auto* save = new QPushButton(makeButtonIcon(Icon::Save, Qt::white), QStringLiteral("Guardar"), business);
    save->setObjectName(QStringLiteral("saveStoreNameButton"));
    save->setIconSize(buttonIconSize());
    save->setMinimumHeight(42);
    save->setMinimumWidth(130);
    save->setAutoDefault(true); // Enter presses it when focused, like Space
    fieldRow->addWidget(save, 0, Qt::AlignBottom);
    biz->addLayout(fieldRow);
    column->addWidget(business);
    column->addSpacing(20);
    // Kept in a variable because its folder field is the next Tab stop after the store-name
    // button.
    auto* backups = new BackupPanel(container_, page);
    column->addWidget(backups);
    column->addSpacing(20);
    column->addWidget(new PrinterPanel(container_, page));
    column->addSpacing(20);
    auto* scale = new ScaleLabelPanel(container_, page);
    column->addWidget(scale);
    column->addStretch(1);

    connect(cardSwitch_, &ToggleSwitch::clicked, this, &SettingsScreen::_onCardSwitch);
    connect(save, &QPushButton::clicked, this, &SettingsScreen::_saveStoreName);
    connect(_storeNameCtrl->edit(), &QLineEdit::returnPressed, this, &SettingsScreen::_saveStoreName);
    // Any change to the stored flag, wherever it comes from, redraws the card panel.
    connect(&container_.cardPaymentEnabledProvider(), &StateHolder::changed, this, &SettingsScreen::refreshCardPanel);
    connect(&container_.storeNameProvider(), &StateHolder::changed, this, &SettingsScreen::refreshStoreHint);

    // Chains the card switch to the name field, its save button and then the backup panel's folder
    // field.
    setTabOrder(cardSwitch_, _storeNameCtrl->edit());
    setTabOrder(_storeNameCtrl->edit(), save);
    setTabOrder(save, backups->folderField()->edit());
    // Gives the panel and the placeholder their first state. This has to run after the loop above
    // has filled tiles_.
    refreshCardPanel();
    refreshStoreHint();
}

// Every visual detail follows from one stored bool. On uses stronger alphas than off: 170 against
// 90 for the panel border, 30 against 18 for the tile background, and 90 against 50 for the tile
// border. The stylesheet is set on cardPanel_, so its #cardTile rule restyles every tile at once.
void SettingsScreen::refreshCardPanel()
{
    const bool on = container_.cardPaymentEnabledProvider().value();
    // Puts the switch back to the stored value. _onCardSwitch relies on this after a failed write.
    cardSwitch_->setChecked(on);
    const QRgb tint = on ? theme::kPurple : kOffGrey;
    const QRgb iconColor = on ? theme::kPurpleLight : kOffGrey;
    cardPanel_->setStyleSheet(QStringLiteral("QFrame#cardPanel { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                             "QFrame#cardTile { background: %3; border: 1px solid %4; border-radius: 10px; }")
                                  .arg(theme::css(theme::kSurface), theme::cssAlpha(tint, on ? 170 : 90),
                                       theme::cssAlpha(tint, on ? 30 : 18), theme::cssAlpha(tint, on ? 90 : 50)));
    cardIcon_->setPixmap(iconPixmap(Icon::CreditCard, theme::color(iconColor), 26));
    cardIcon_->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(theme::cssAlpha(tint, 45)));
    statusBadge_->setText(on ? QStringLiteral("ACTIVADO") : QStringLiteral("DESACTIVADO"));
    const QRgb badge = on ? theme::kGreen : kOffGrey;
    statusBadge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                               "padding: 2px 8px; font-size: 8pt; font-weight: bold;")
                                    .arg(on ? QStringLiteral("#81c784") : theme::css(kOffGrey), theme::cssAlpha(badge, 40),
                                         theme::cssAlpha(badge, 120)));
    // Relies on tiles_ and kTiles sharing the same order and length, as the constructor's loop
    // builds them.
    for (int i = 0; i < tiles_.size(); ++i) {
        tiles_[i].icon->setPixmap(iconPixmap(kTiles[i].icon, theme::color(iconColor), 20));
        tiles_[i].text->setText(on ? kTiles[i].on : kTiles[i].off);
    }
}

// Shows the stored name as the placeholder, so a cleared field still hints at the current name.
void SettingsScreen::refreshStoreHint()
{
    _storeNameCtrl->edit()->setPlaceholderText(container_.storeNameProvider().value());
}

// enabled is the switch's new state. If the provider throws, the panel is redrawn from the stored
// value, so the switch does not show a state that was never saved.
void SettingsScreen::_onCardSwitch(bool enabled)
{
    try {
        container_.cardPaymentEnabledProvider().setEnabled(enabled);
    } catch (const std::exception& e) {
        refreshCardPanel(); // the switch shows the stored value again
        showErrorNotice(this, e);
        return;
    }
    // The notice color matches the panel: purple when turned on, grey when turned off.
    if (enabled)
        showNotice(this, QStringLiteral("Pago con tarjeta activado"), NoticeColor::Purple);
    else
        showNotice(this, QStringLiteral("Pago con tarjeta desactivado"), NoticeColor::Grey);
}

// Both the save button and Enter in the field land here. The name is trimmed before it is stored,
// but the field keeps what was typed.
void SettingsScreen::_saveStoreName()
{
    const QString name = _storeNameCtrl->text().trimmed();
    // An empty or whitespace-only name is ignored without any notice, so the stored name stays as
    // it was.
    if (name.isEmpty()) return;
    try {
        container_.storeNameProvider().update(name);
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
        return;
    }
    showNotice(this, QStringLiteral("Nombre de la tienda actualizado"), NoticeColor::Accent);
}
