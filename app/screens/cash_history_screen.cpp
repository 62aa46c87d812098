/*
 * Shows closed cash sessions in a list on the left and the selected session's figures and
 * movements on the right. Loading is deferred: _loadSessions switches to a spinner page and
 * schedules readSessions, which fetches the sessions and their openers' names; showSessions then
 * picks the error, empty or list view. Choosing a row by click, Enter or Space calls
 * _selectSession, which reads that session's movements and fills the summary chips and the
 * movement list. names_ is a cache of user names shared by the list model, the detail header and
 * the movement list. selected_ survives reloads, so the same session stays highlighted.
 */
#include "screens/cash_history_screen.h"

#include "core/amount.h"
#include "core/errors.h"
#include "core/format.h"
#include "providers/auth_provider.h"
#include "providers/provider_container.h"
#include "repositories/cash_repository.h"
#include "repositories/user_repository.h"
#include "services/ticket_service.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/form_field.h"
#include "widgets/movement_list.h"
#include "widgets/notice.h"
#include "widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* textLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text format keeps names and amounts from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    theme::setRole(label, role);
    return label;
}

// A centred icon over a line of text: the empty states of both panels.
QWidget* emptyState(Icon icon, const QString& text, const QString& name, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    // Stretches above and below keep the icon and its line centred vertically in the page.
    column->addStretch(1);
    column->addWidget(iconLabel(icon, theme::color(theme::kTextMuted), 56, page), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    QLabel* label = textLabel(text, "subtitle", page);
    label->setObjectName(name);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QFrame* panel(const QString& name, QWidget* parent)
{
    // The list panel and the detail panel share this card look; the object name tells them apart.
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    theme::setRole(frame, "card");
    return frame;
}

// Paints one closed-session row.
class SessionDelegate : public QStyledItemDelegate {
public:
    // sizeHint uses this height, and the screen uses it to give the list room for at least three
    // rows.
    static constexpr int kRowHeight = 84;
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // A view that has not laid out yet passes an empty rect, and 300 is used as the width
        // instead.
        return {option.rect.width() > 0 ? option.rect.width() : 300, kRowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The highlight follows the model's selected session, which is the one shown in the detail
        // panel, not the view's own selection.
        const bool selected = index.data(SessionListModel::SelectedRole).toBool();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The card is inset 2 px sideways and 3 px vertically so that neighbouring rows show a
        // gap. The extra half-pixel inset keeps the 1 px border on whole pixels.
        const QRect card = option.rect.adjusted(2, 3, -2, -3);
        const QRectF cardF = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
        if (selected) {
            p->setPen(QPen(QColor(74, 144, 217, 170), 1));
            p->setBrush(QColor(74, 144, 217, 50));
        } else {
            p->setPen(QPen(theme::color(theme::kDivider), 1));
            p->setBrush(QColor(255, 255, 255, (option.state & QStyle::State_MouseOver) ? 12 : 5));
        }
        p->drawRoundedRect(cardF, 10, 10);
        // A focus ring is drawn only when the row has focus and its window is active.
        if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active)) {
            p->setPen(QPen(theme::color(theme::kSecondary), 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 10, 10);
        }

        const QRgb iconTone = selected ? theme::kSecondary : theme::kTextMedium;
        const QRect iconBox(card.left() + 12, card.center().y() - 19, 38, 38);
        p->setPen(Qt::NoPen);
        // The icon tile's tint is stronger on the selected row.
        p->setBrush(QColor(74, 144, 217, selected ? 70 : 35));
        p->drawRoundedRect(QRectF(iconBox), 10, 10);
        p->drawPixmap(iconBox.center().x() - 10, iconBox.center().y() - 10,
                      cachedIconPixmap(Icon::Receipt, theme::color(iconTone), 20));

        const QFont base = option.font;
        QFont bold = base;
        bold.setBold(true);
        QFont small = base;
        // Times and the opening amount use 0.87 of the base size; the expected amount uses 1.12 of
        // it, bold.
        small.setPointSizeF(base.pointSizeF() * 0.87);
        QFont big = bold;
        big.setPointSizeF(base.pointSizeF() * 1.12);
        const QFontMetrics boldM(bold), smallM(small), bigM(big);

        const QString inicial = index.data(SessionListModel::InicialTextRole).toString();
        const QString esperado = index.data(SessionListModel::EsperadoTextRole).toString();
        // The right column is as wide as the wider of its two texts plus 2, so both amounts
        // right-align to the same edge.
        const int rightWidth = qMax(smallM.horizontalAdvance(inicial), bigM.horizontalAdvance(esperado)) + 2;
        const QRect right(card.right() - 14 - rightWidth, card.top() + 10, rightWidth, card.height() - 20);
        p->setFont(small);
        p->setPen(theme::color(theme::kTextMuted));
        p->drawText(QRect(right.left(), right.top() + 4, right.width(), right.height() / 2 - 4),
                    Qt::AlignRight | Qt::AlignVCenter, inicial);
        p->setFont(big);
        p->setPen(Qt::white);
        p->drawText(QRect(right.left(), right.center().y(), right.width(), right.height() / 2),
                    Qt::AlignRight | Qt::AlignVCenter, esperado);

        const int left = iconBox.right() + 12;
        // The left texts take the space between the icon and the amounts, never less than zero,
        // and are elided to fit it.
        const int width = qMax(0, right.left() - 10 - left);
        // With the 84 px row the card is 78 px high, so each of the three lines gets (78 − 16) / 3
        // = 20 px.
        const int line = (card.height() - 16) / 3;
        int y = card.top() + 8;
        p->setFont(bold);
        p->setPen(Qt::white);
        p->drawText(QRect(left, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                    boldM.elidedText(index.data(SessionListModel::DateTextRole).toString(), Qt::ElideRight, width));
        y += line;
        p->setFont(small);
        p->setPen(theme::color(theme::kTextMedium));
        p->drawText(QRect(left, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                    smallM.elidedText(index.data(SessionListModel::TimesTextRole).toString(), Qt::ElideRight, width));
        y += line;
        p->drawPixmap(left, y + (line - 13) / 2, cachedIconPixmap(Icon::Person, theme::color(theme::kTextMuted), 13));
        p->setPen(theme::color(theme::kTextMuted));
        // The opener's name starts 18 px further in to leave room for the 13 px person icon.
        p->drawText(QRect(left + 18, y, qMax(0, width - 18), line), Qt::AlignLeft | Qt::AlignVCenter,
                    smallM.elidedText(index.data(SessionListModel::OpenerRole).toString(), Qt::ElideRight,
                                      qMax(0, width - 18)));
        p->restore();
    }
};

// Movement figures of a session computed from its rows, in cents.
struct Figures {
    qint64 cash = 0, card = 0, out = 0;
};

Figures figuresOf(const QList<CashMovement>& movements)
{
    Figures f;
    // Outgoing movements count as out whatever their method; incoming ones split into card or
    // cash. Each amount is turned into cents before adding, so totals are sums of whole cents.
    for (const CashMovement& m : movements) {
        if (!m.isEntrada()) f.out += toCents(m.monto);
        else if (m.isTarjeta()) f.card += toCents(m.monto);
        else f.cash += toCents(m.monto);
    }
    return f;
}

// Every chip goes through this, so all figures are formatted the same way from cents.
QString money(qint64 cents) { return formatCents(cents); }

} // namespace

void SessionListModel::setSessions(QList<CashSession> sessions, const QHash<QString, QString>& names)
{
    beginResetModel();
    sessions_ = std::move(sessions);
    names_ = names;
    endResetModel();
}

void SessionListModel::setSelectedId(const QString& id)
{
    // Both the old and the new row are repainted: one loses its highlight and the other gains it.
    // An empty or missing id gives -1 and skips its signal.
    const int before = rowOf(selectedId_);
    selectedId_ = id;
    const int after = rowOf(id);
    if (before >= 0) emit dataChanged(index(before), index(before), {SelectedRole});
    if (after >= 0) emit dataChanged(index(after), index(after), {SelectedRole});
}

int SessionListModel::rowOf(const QString& id) const
{
    // An empty id never matches any row.
    if (id.isEmpty()) return -1;
    for (int i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].id == id) return i;
    return -1;
}

int SessionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(sessions_.size());
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= sessions_.size()) return {};
    const CashSession& s = sessions_[index.row()];
    switch (role) {
    case DateTextRole: return formatDateText(s.fechaApertura);
    case TimesTextRole:
        // A session without a closing time shows nothing after the dash.
        return formatTimeText(s.fechaApertura) + QStringLiteral(" — ") +
               (s.fechaCierre ? formatTimeText(*s.fechaCierre) : QString());
    // Names come from the map given to setSessions; an opener missing from it shows "Desconocido".
    case OpenerRole: return names_.value(s.id_usuario_apertura, QStringLiteral("Desconocido"));
    case InicialTextRole: return QStringLiteral("Inicial: ") + formatMoney(s.monto_inicial);
    // A missing expected amount shows as zero.
    case EsperadoTextRole: return formatMoney(s.monto_final_esperado.value_or(0.0));
    case SelectedRole: return s.id == selectedId_;
    case SessionIdRole: return s.id;
    case Qt::AccessibleTextRole:
        // Screen readers get the row's five texts joined with commas, since the delegate paints
        // them rather than showing text items.
        return QStringList{data(index, DateTextRole).toString(), data(index, TimesTextRole).toString(),
                           data(index, OpenerRole).toString(), data(index, InicialTextRole).toString(),
                           data(index, EsperadoTextRole).toString()}
            .join(QStringLiteral(", "));
    default: return {};
    }
}

CashHistoryScreen::CashHistoryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("cashHistoryScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 24);
    column->setSpacing(20);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(iconLabel(Icon::History, theme::color(theme::kSecondary), 30, this));
    heading->addWidget(textLabel(QStringLiteral("Historial de Cajas"), "title", this), 1);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    refresh_->setIcon(makeIcon(Icon::Refresh, theme::color(theme::kTextMedium), 22));
    refresh_->setIconSize(QSize(22, 22));
    refresh_->setToolTip(QStringLiteral("Actualizar"));
    refresh_->setAccessibleName(QStringLiteral("Actualizar"));
    refresh_->setCursor(Qt::PointingHandCursor);
    refresh_->setFocusPolicy(Qt::StrongFocus);
    // Refresh goes through _loadSessions, so it shows the spinner and is ignored while a read is
    // already pending.
    connect(refresh_, &QToolButton::clicked, this, &CashHistoryScreen::_loadSessions);
    heading->addWidget(refresh_);
    column->addLayout(heading);

    // A window narrower or lower than the page scrolls it instead of being held wide.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("historyScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // body_ switches between the loading page and the content page.
    body_ = new QStackedWidget(scroll);
    scroll->setWidget(body_);
    column->addWidget(scroll, 1);

    loadingPage_ = new QWidget(body_);
    auto* center = new QVBoxLayout(loadingPage_);
    auto* spinner = new Spinner(loadingPage_, 36);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    center->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(loadingPage_);

    contentPage_ = new QWidget(body_);
    auto* row = new QHBoxLayout(contentPage_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    body_->addWidget(contentPage_);

    // List panel.
    QFrame* listPanel = panel(QStringLiteral("sessionsPanel"), contentPage_);
    // The list keeps a fixed width; the detail panel takes the rest because of its stretch factor
    // when added.
    listPanel->setFixedWidth(360);
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(10, 10, 10, 10);
    // listStack_ holds three pages: the empty state, the error text and the list. showSessions
    // chooses among them.
    listStack_ = new QStackedWidget(listPanel);
    emptyList_ = emptyState(Icon::History, QStringLiteral("No hay sesiones cerradas"), QStringLiteral("noSessionsLabel"),
                            listStack_);
    listStack_->addWidget(emptyList_);
    listError_ = textLabel(QString(), "error", listStack_);
    listError_->setObjectName(QStringLiteral("sessionsError"));
    listError_->setWordWrap(true);
    listError_->setAlignment(Qt::AlignCenter);
    listStack_->addWidget(listError_);
    sessionList_ = new QListView(listStack_);
    sessionList_->setObjectName(QStringLiteral("sessionList"));
    sessionList_->setAccessibleName(QStringLiteral("Sesiones cerradas"));
    styleRowList(sessionList_);
    sessionList_->setMouseTracking(true);
    sessionModel_ = new SessionListModel(sessionList_);
    sessionList_->setModel(sessionModel_);
    sessionList_->setItemDelegate(new SessionDelegate(sessionList_));
    // The filter lets Enter and Space select a row, as a click does.
    sessionList_->installEventFilter(this);
    listStack_->addWidget(sessionList_);
    listStack_->setMinimumHeight(3 * SessionDelegate::kRowHeight);
    listLayout->addWidget(listStack_);
    row->addWidget(listPanel);

    // Detail panel.
    QFrame* detailPanel = panel(QStringLiteral("detailPanel"), contentPage_);
    auto* detailLayout = new QVBoxLayout(detailPanel);
    detailLayout->setContentsMargins(22, 18, 22, 14);
    detailStack_ = new QStackedWidget(detailPanel);
    noSelection_ = emptyState(Icon::TouchApp, QStringLiteral("Seleccione una sesión"), QStringLiteral("noSelectionLabel"),
                              detailStack_);
    detailStack_->addWidget(noSelection_);
    detail_ = new QWidget(detailStack_);
    detailStack_->addWidget(detail_);
    detailLayout->addWidget(detailStack_);
    row->addWidget(detailPanel, 1);
    // The detail widgets are built now and filled later by _selectSession. Until then
    // noSelection_, the first page added, stays current.
    _buildDetail();

    connect(sessionList_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The row number indexes sessions() directly, which works because the model's rows are its
        // sessions in the same order.
        if (index.isValid()) _selectSession(sessionModel_->sessions().at(index.row()));
    });

    // The first read starts from the constructor, so the spinner is what the screen shows first.
    _loadSessions();
}

bool CashHistoryScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Enter or Space on the focused row selects it, as a click does.
    if (watched == sessionList_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            const QModelIndex current = sessionList_->currentIndex();
            if (current.isValid()) _selectSession(sessionModel_->sessions().at(current.row()));
            // The key is consumed even with no current row, so it never reaches the list's own key
            // handling.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CashHistoryScreen::_reprintClosing()
{
    // There is nothing to reprint until a session has been chosen.
    if (!selected_) return;
    try {
        container_.ticketProvider().printClosing(selected_->id, true);
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
        return;
    }
    // The notice appears only when printClosing returned without throwing.
    showNotice(this, QStringLiteral("Reimprimiendo corte (COPIA)"), NoticeColor::Accent);
}

void CashHistoryScreen::_buildDetail()
{
    auto* column = new QVBoxLayout(detail_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    detailTitle_ = textLabel(QString(), "heading", detail_);
    detailTitle_->setObjectName(QStringLiteral("sessionTitle"));
    header->addWidget(detailTitle_, 1);
    header->addWidget(iconLabel(Icon::Person, theme::color(theme::kTextMuted), 18, detail_));
    detailOpener_ = textLabel(QString(), "subtitle", detail_);
    detailOpener_->setObjectName(QStringLiteral("sessionOpener"));
    header->addWidget(detailOpener_);
    // The selected closing's ticket again, marked "COPIA".
    auto* reprint = new QPushButton(makeButtonIcon(Icon::Receipt, theme::color(theme::kText), 16),
                                    QStringLiteral("Reimprimir corte"), detail_);
    reprint->setObjectName(QStringLiteral("reprintClosingButton"));
    reprint->setAutoDefault(true);
    theme::setRole(reprint, "secondary");
    connect(reprint, &QPushButton::clicked, this, &CashHistoryScreen::_reprintClosing);
    header->addSpacing(8);
    header->addWidget(reprint);
    column->addLayout(header);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    // Each caption also names its value label, as "chip:" plus the caption. _selectSession finds
    // the labels by the same texts, so the captions here and there must be spelled alike.
    chips->addWidget(_summaryChip(QStringLiteral("Inicial"), false, detail_), 1);
    chips->addWidget(_summaryChip(QStringLiteral("Cobros Efectivo"), false, detail_), 1);
    chips->addWidget(_summaryChip(QStringLiteral("Cobros Tarjeta"), false, detail_), 1);
    chips->addWidget(_summaryChip(QStringLiteral("Salidas"), false, detail_), 1);
    chips->addWidget(_summaryChip(QStringLiteral("Efectivo Caja"), true, detail_), 1);
    column->addLayout(chips);

    auto* line = new QFrame(detail_);
    theme::setRole(line, "divider");
    column->addWidget(line);
    column->addWidget(textLabel(QStringLiteral("Movimientos"), "heading", detail_));
    movements_ = new MovementList(detail_);
    // The movement list is given room for at least three rows.
    movements_->setMinimumHeight(3 * MovementDelegate::kRowHeight);
    column->addWidget(movements_, 1);
}

QWidget* CashHistoryScreen::_summaryChip(const QString& caption, bool emphasised, QWidget* parent)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("summaryChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    const QRgb tone = emphasised ? theme::kAccent : theme::kTextMuted;
    chip->setStyleSheet(QStringLiteral("QFrame#summaryChip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(theme::cssAlpha(tone, emphasised ? 40 : 16), theme::cssAlpha(tone, emphasised ? 150 : 50)));
    auto* layout = new QVBoxLayout(chip);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    layout->addWidget(textLabel(caption, "caption", chip));
    auto* value = new QLabel(chip);
    // This object name is the only link from _selectSession to the label that shows the figure.
    value->setObjectName(QStringLiteral("chip:") + caption);
    value->setTextFormat(Qt::PlainText);
    value->setStyleSheet(emphasised ? QStringLiteral("color: white; font-size: 13pt; font-weight: bold;")
                                    : QStringLiteral("color: %1; font-size: 11pt;").arg(theme::css(theme::kText)));
    layout->addWidget(value);
    return chip;
}

QString CashHistoryScreen::nameOf(const QString& userId)
{
    // Each id is looked up once while the page is shown.
    auto it = names_.constFind(userId);
    // A cached name is returned without a query.
    if (it != names_.constEnd()) return *it;
    // An id with no user comes back as "Desconocido" and is cached like any other name.
    const QString name = container_.userRepositoryProvider().getUserNameById(userId);
    names_.insert(userId, name);
    return name;
}

void CashHistoryScreen::_loadSessions()
{
    // While a read is scheduled, further requests are ignored, so repeated refresh clicks lead to
    // a single read.
    if (readPending_) return;
    readPending_ = true;
    loading_ = true;
    // Whether the list had focus is remembered because switching to the spinner page hides it and
    // takes the focus away.
    if (sessionList_->hasFocus()) focusListAfterLoad_ = true;
    // The zero-delay timer is tied to this, so the read runs after the spinner is painted and is
    // dropped if the screen is destroyed first.
    body_->setCurrentWidget(loadingPage_);
    // Read after the indicator has been drawn; nothing runs once the page is gone.
    QTimer::singleShot(0, this, &CashHistoryScreen::readSessions);
}

void CashHistoryScreen::readSessions()
{
    try {
        // Names are read here, before the model is set, so every row's opener is already in names_
        // when it is painted.
        QList<CashSession> sessions = container_.cashRepositoryProvider().getClosedSessions();
        for (const CashSession& s : sessions) nameOf(s.id_usuario_apertura);
        sessions_ = std::move(sessions);
        loadError_.clear();
    } catch (const std::exception& e) {
        // On failure the previous sessions_ are kept, and showSessions shows the error page
        // instead of them.
        loadError_ = errorText(e);
    }
    // The flags are cleared before showing, so a refresh asked for from now on is accepted.
    readPending_ = false;
    loading_ = false;
    showSessions();
}

void CashHistoryScreen::showSessions()
{
    // The model receives the name cache as it stands after readSessions.
    sessionModel_->setSessions(sessions_, names_);
    // The selection survives a reload.
    sessionModel_->setSelectedId(selected_ ? selected_->id : QString());
    // An error takes precedence over an empty list.
    if (!loadError_.isEmpty()) {
        listError_->setText(QStringLiteral("Error: ") + loadError_);
        listStack_->setCurrentWidget(listError_);
    } else if (sessions_.isEmpty()) {
        listStack_->setCurrentWidget(emptyList_);
    } else {
        listStack_->setCurrentWidget(sessionList_);
        const int row = selected_ ? sessionModel_->rowOf(selected_->id) : -1;
        // When the selected session is not in the list, the current row falls back to the first,
        // giving the keyboard a place to start. Only a selection that was found is scrolled to.
        sessionList_->setCurrentIndex(sessionModel_->index(qMax(0, row)));
        if (row >= 0) sessionList_->scrollTo(sessionModel_->index(row));
    }
    body_->setCurrentWidget(contentPage_);
    if (focusListAfterLoad_) {
        focusListAfterLoad_ = false;
        // Focus is handed back only if the list had it before the reload.
        focusFirstField();
    }
}

void CashHistoryScreen::focusFirstField()
{
    // The menu entry that opened the page hands the keyboard on; a dialog open over the window,
    // or a control the user went to meanwhile, keeps it.
    if (openDialogIn(this)) return;
    const QWidget* focused = window()->focusWidget();
    // Focus moves only when nothing outside this page holds it, or when it sits on a navigation
    // entry whose name starts with "nav:".
    if (focused && !isAncestorOf(focused) && !focused->objectName().startsWith(QLatin1String("nav:"))) return;
    if (!isVisible()) return; // never from a page being replaced
    // The list is focused only when it is the visible page of its stack; otherwise the refresh
    // button takes the focus.
    if (sessionList_->isVisible()) sessionList_->setFocus(Qt::OtherFocusReason);
    else refresh_->setFocus(Qt::OtherFocusReason);
}

void CashHistoryScreen::_selectSession(const CashSession& session)
{
    QList<CashMovement> movements;
    try {
        // Movements and names are read before anything changes, so a failed read leaves the
        // previous selection and detail as they were.
        movements = container_.cashRepositoryProvider().getMovements(session.id);
        for (const CashMovement& m : movements) nameOf(m.id_usuario);
        nameOf(session.id_usuario_apertura);
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
        return;
    }
    selected_ = session;
    selectedMovements_ = movements;
    sessionModel_->setSelectedId(session.id);
    const int row = sessionModel_->rowOf(session.id);
    // The current row follows the selection, so the keyboard continues from the chosen session.
    if (row >= 0) sessionList_->setCurrentIndex(sessionModel_->index(row));

    detailTitle_->setText(QStringLiteral("Sesión: ") + formatDateText(session.fechaApertura));
    detailOpener_->setText(QStringLiteral("Abierta por: ") + names_.value(session.id_usuario_apertura, QStringLiteral("Desconocido")));
    // Card payments are left out of the cash figure. For example, inicial 500.00, cash entries of
    // 1200.50 and outs of 300.00 give Efectivo Caja 500.00 + 1200.50 − 300.00 = 1400.50.
    const Figures f = figuresOf(movements);
    const qint64 inicial = toCents(session.monto_inicial);
    auto chip = [this](const QString& caption) { return detail_->findChild<QLabel*>(QStringLiteral("chip:") + caption); };
    chip(QStringLiteral("Inicial"))->setText(money(inicial));
    chip(QStringLiteral("Cobros Efectivo"))->setText(money(f.cash));
    chip(QStringLiteral("Cobros Tarjeta"))->setText(money(f.card));
    chip(QStringLiteral("Salidas"))->setText(money(f.out));
    chip(QStringLiteral("Efectivo Caja"))->setText(money(f.cash + inicial - f.out));
    // The movement list gets the name cache so each movement can show who made it.
    movements_->setUserNames(names_);
    movements_->setMovements(movements);
    // The detail page replaces the "Seleccione una sesión" page only after every figure is filled.
    detailStack_->setCurrentWidget(detail_);
}
