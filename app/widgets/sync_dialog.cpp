/*
 * A modal dialog whose body is a four-page stack, and _showState alone picks the page from the
 * sync server notifier's state. The buttons and the address list only call start, stop and choose
 * on the notifier, and a click switches no page itself. The notifier's changed signal then calls
 * _showState, which redraws the QR code, the address and the list and resizes the dialog. reject
 * stops the server before closing, and setVisible lets DialogOverlay place the dialog inside its
 * parent's window.
 */
#include "widgets/sync_dialog.h"

#include "providers/provider_container.h"
#include "providers/sync_provider.h"
#include "services/sync_service.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/dialog_overlay.h"
#include "widgets/qr_code.h"
#include "widgets/spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The values are stack indices, so their order must match the order of the addWidget calls in the
// constructor: start, loading, running, error.
enum Page { StartPage, LoadingPage, RunningPage, ErrorPage };

// Three arcs over a dot, the usual Wi-Fi mark.
QPixmap wifiIcon(const QColor& color, int size)
{
    // Painted at twice the requested size and tagged with ratio 2, so it lays out as size points
    // and stays sharp on dense screens.
    const qreal dpr = 2.0;
    QPixmap pixmap(int(size * dpr), int(size * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates are on a 24-unit grid scaled to size; at size 24 one unit is one point.
    const qreal unit = size / 24.0;
    p.setPen(QPen(color, 2.2 * unit, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(12 * unit, 19 * unit);
    for (qreal r : {5.0, 9.5, 14.0}) {
        const QRectF box(centre.x() - r * unit, centre.y() - r * unit, 2 * r * unit, 2 * r * unit);
        // Each arc spans 90 degrees centred on straight up, from 45 to 135. All three share the
        // dot's centre at (12, 19), so the widest arc, radius 14, reaches up to y = 5.
        p.drawArc(box, 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, 1.8 * unit, 1.8 * unit);
    return pixmap;
}
// The address list answers arrows, Page Up/Down, Home/End and F4/Alt+Down only: a barcode
// scanner typing into it must not pick an address by its first digits.
class AddressChoice : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString text = event->text();
        // A printable key other than space is ignored and passes on to the parent, while space
        // still opens the list. Keys without text, such as the arrows, reach the combo box as
        // usual.
        if (!text.isEmpty() && text.at(0).isPrint() && text != QLatin1String(" ")) {
            event->ignore();
            return;
        }
        QComboBox::keyPressEvent(event);
    }
};
} // namespace

SyncDialog::SyncDialog(ProviderContainer& container, QWidget* parent)
    : QDialog(parent), state_(container.syncServerStateProvider())
{
    setWindowTitle(QStringLiteral("Sincronizar con Móvil"));
    // The dialog frees itself on close, so a caller must not use its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setMinimumWidth(380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(wifiIcon(theme::color(theme::kAccent), 24));
    auto* title = new QLabel(QStringLiteral("Sincronizar con Móvil"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    theme::setRole(title, "heading");
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    auto* hint = new QLabel(QStringLiteral("Ambos dispositivos deben estar conectados a la misma red Wi-Fi."), this);
    hint->setWordWrap(true);
    theme::setRole(hint, "subtitle");
    layout->addWidget(hint);

    stack_ = new QStackedWidget(this);

    auto* startPage = new QWidget(stack_);
    auto* startLayout = new QVBoxLayout(startPage);
    startLayout->setContentsMargins(0, 8, 0, 8);
    startButton_ = new QPushButton(QStringLiteral("Iniciar Servidor de Sincronización"), startPage);
    startButton_->setObjectName(QStringLiteral("syncStartButton"));
    startLayout->addWidget(startButton_, 0, Qt::AlignHCenter);
    stack_->addWidget(startPage);

    auto* loadingPage = new QWidget(stack_);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(new Spinner(loadingPage), 0, Qt::AlignCenter);
    stack_->addWidget(loadingPage);

    auto* runningPage = new QWidget(stack_);
    auto* runningLayout = new QVBoxLayout(runningPage);
    runningLayout->setContentsMargins(0, 0, 0, 0);
    runningLayout->setSpacing(12);
    qrLabel_ = new QLabel(runningPage);
    qrLabel_->setObjectName(QStringLiteral("syncQrCode"));
    qrLabel_->setAlignment(Qt::AlignCenter);
    addressLabel_ = new QLabel(runningPage);
    addressLabel_->setObjectName(QStringLiteral("syncAddress"));
    addressLabel_->setAlignment(Qt::AlignCenter);
    addressLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    choiceRow_ = new QWidget(runningPage);
    auto* choiceLayout = new QHBoxLayout(choiceRow_);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    auto* choiceLabel = new QLabel(QStringLiteral("Red del celular:"), choiceRow_);
    addressChoice_ = new AddressChoice(choiceRow_);
    addressChoice_->setObjectName(QStringLiteral("syncAddressChoice"));
    addressChoice_->setAccessibleName(QStringLiteral("Dirección que se muestra al celular"));
    choiceLabel->setBuddy(addressChoice_);
    choiceLayout->addWidget(choiceLabel);
    choiceLayout->addWidget(addressChoice_, 1);
    stopButton_ = new QPushButton(QStringLiteral("Detener Servidor"), runningPage);
    stopButton_->setObjectName(QStringLiteral("syncStopButton"));
    theme::setRole(stopButton_, "danger");
    runningLayout->addWidget(qrLabel_, 0, Qt::AlignHCenter);
    runningLayout->addWidget(addressLabel_);
    runningLayout->addWidget(choiceRow_);
    runningLayout->addWidget(stopButton_, 0, Qt::AlignHCenter);
    stack_->addWidget(runningPage);

    errorLabel_ = new QLabel(stack_);
    errorLabel_->setObjectName(QStringLiteral("syncError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextFormat(Qt::PlainText);
    theme::setRole(errorLabel_, "error");
    // The explicit red stylesheet sets the text color on top of the error role.
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kRed)));
    stack_->addWidget(errorLabel_);

    layout->addWidget(stack_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    closeButton_ = new QPushButton(QStringLiteral("Cerrar"), this);
    closeButton_->setObjectName(QStringLiteral("syncCloseButton"));
    theme::setRole(closeButton_, "text");
    // With auto-default off, Enter does not press this button even while it has focus, so Enter
    // cannot close the dialog and stop the server.
    closeButton_->setAutoDefault(false);
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);

    // The notifier's operations catch their own failures, so these slots cannot throw.
    connect(startButton_, &QPushButton::clicked, this, [this] { state_.start(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { state_.stop(); });
    // Fires when the person picks an entry; _showState blocks this signal while it refills the
    // list.
    connect(addressChoice_, &QComboBox::currentIndexChanged, this,
            [this] { state_.choose(addressChoice_->currentText()); });
    connect(closeButton_, &QPushButton::clicked, this, &SyncDialog::reject);
    connect(&state_, &StateHolder::changed, this, &SyncDialog::_showState);
    // Called once here so the dialog opens on the notifier's current state, not on the start page
    // by default.
    _showState();
}

void SyncDialog::openModal() { openModalDialog(this); }

void SyncDialog::setVisible(bool visible)
{
    // True only on the step from hidden to visible. prepareShow reports whether the dialog is
    // embedded, and shown runs after the real show.
    const bool opening = visible && isHidden();
    const bool embedded = opening && DialogOverlay::prepareShow(this);
    QDialog::setVisible(visible);
    if (embedded) DialogOverlay::shown(this);
}

void SyncDialog::reject()
{
    // Whatever closes the dialog releases the port.
    state_.stop();
    // Escape also reaches reject through QDialog, so it stops the server too.
    QDialog::reject();
}

void SyncDialog::_showState()
{
    // The checks are ordered: loading wins over an error, and an error wins over an address.
    const auto& state = state_.value();
    if (state.isLoading()) {
        stack_->setCurrentIndex(LoadingPage);
    } else if (state.hasError()) {
        errorLabel_->setText(QStringLiteral("Error: ") + state.errorMessage());
        stack_->setCurrentIndex(ErrorPage);
    } else if (const std::optional<QString>& address = state.value()) {
        // Drawn at the screen's pixel density so modules stay sharp, about 200 points wide.
        const qreal dpr = devicePixelRatioF();
        // The image is sized in device pixels: at a ratio of 1.5 it is 300 pixels wide and still
        // shows as 200 points.
        QImage qr = qrCodeImage(qrPayload(*address), qRound(200 * dpr));
        qr.setDevicePixelRatio(dpr);
        qrLabel_->setPixmap(QPixmap::fromImage(qr));
        qrLabel_->setFixedSize(qr.deviceIndependentSize().toSize()); // never squeezed by the layout
        addressLabel_->setText(QStringLiteral("Servidor Activo en: ") + *address);
        const QStringList choices = state_.service().addressChoices();
        {
            // Without the blocker, clear and addItems would emit currentIndexChanged and call
            // choose with a list that is only half rebuilt.
            const QSignalBlocker quiet(addressChoice_);
            addressChoice_->clear();
            addressChoice_->addItems(choices);
            // indexOf gives -1 when the running address is not among the choices, which leaves the
            // list with no selection.
            addressChoice_->setCurrentIndex(int(choices.indexOf(*address)));
        }
        // With one choice or none there is nothing to pick, so the row is hidden.
        const bool choosing = choices.size() > 1;
        // True only when entering the running page, so a later change, such as the one caused by
        // picking an entry, does not pull the focus back into the list.
        const bool shownNow = choosing && stack_->currentIndex() != RunningPage;
        choiceRow_->setVisible(choosing);
        stack_->setCurrentIndex(RunningPage);
        // The list is where a person with a keyboard picks the shop's network.
        if (shownNow) addressChoice_->setFocus();
    } else {
        stack_->setCurrentIndex(StartPage);
    }
    // Fits the dialog to the page now shown, which shrinks it when the running page gives way to a
    // smaller one.
    adjustSize();
}
