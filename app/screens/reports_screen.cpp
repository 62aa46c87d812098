/*
 * Builds the reports dashboard and reads its figures off the window's thread. _loadData() raises a
 * generation counter, publishes it in a shared atomic and runs DashboardFigures::load on the
 * thread pool. The worker checks that atomic between reads, and a queued DashboardLoadRelay signal
 * brings the figures to _onLoaded, which keeps only the newest generation and rebuilds the scroll
 * page through buildContent(). The period chips and the custom range dialog change period_ and
 * reload. The debts panel is refilled in place and fetches every account on demand. Exports run
 * one at a time through runExport, with a QPromise watched on this side.
 */
#include "screens/reports_screen.h"

#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/amount.h"
#include "core/format.h"
#include "providers/provider_container.h"
#include "providers/reports_provider.h"
#include "repositories/debt_repository.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/dashboard_card.h"
#include "widgets/flow_layout.h"
#include "widgets/date_time_picker.h"
#include "widgets/elided_label.h"
#include "widgets/form_field.h"
#include "widgets/notice.h"
#include "widgets/sales_chart.h"
#include "widgets/spinner.h"
#include "widgets/state_pages.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Thrown between reads once nobody waits for these figures any more.
struct Superseded {};

// These period keys are shared by the chips, _getFilterLabel() and the picker. kPersonalizado
// marks a custom range, and any key without its own label, kDia among them, is shown as Hoy.
const QString kDia = QStringLiteral("dia");
const QString kPersonalizado = QStringLiteral("personalizado");

struct Chip {
    const char* label;
    QString value;
    Icon icon;
};

// Each label is UTF-8 text that is converted when used. The value becomes both the suffix of the
// chip's object name and its period property, so chip_semana carries semana.
QList<Chip> chips()
{
    return {{"Día", kDia, Icon::Calendar},
            {"Semana", QStringLiteral("semana"), Icon::Calendar},
            {"Mes", QStringLiteral("mes"), Icon::Calendar},
            {"Año", QString::fromUtf8("año"), Icon::Calendar},
            {"Custom", kPersonalizado, Icon::Edit}};
}

// Counts in the "es_MX" decimal pattern: commas between thousands.
QString formatCount(qint64 n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    // A comma goes in every three digits from the right. For 1234567, i is 4 and then 1, giving
    // 1234,567 and then 1,234,567; for 123 the loop never runs.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    // The sign is set aside and added back, so no comma ever follows it: -1500 gives -1,500.
    return (n < 0 ? QStringLiteral("-") : QString()) + digits;
}

double real(const QVariantMap& map, const char* key)
{
    // A missing or non-numeric key converts to 0, and infinities and NaN are replaced by 0 as
    // well, so cards and cash figures always show a number.
    const double v = map.value(QLatin1String(key)).toDouble();
    return std::isfinite(v) ? v : 0;
}

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& style = QString())
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

QString badgeStyle(QRgb color)
{
    // The badge is a pill shape: a translucent form of the color (cssAlpha at 40) as background,
    // with the full color as text.
    return QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px; font-size: 8pt;"
                          " font-weight: bold;")
        .arg(theme::cssAlpha(color, 40), theme::css(color));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading

template <class Read>
DashboardFigures DashboardFigures::guarded(ReportReader::Shared& reader, const Read& read)
{
    // Runs read inside the shared reader and turns every outcome into figures. Superseded gives
    // empty figures with no error, and any other exception gives empty figures with its text as
    // the error, so no exception reaches the caller.
    DashboardFigures figures;
    try {
        reader.read([&](DatabaseHelper& helper) { figures = read(helper); });
    } catch (const Superseded&) {
        figures = DashboardFigures();
    } catch (const std::exception& e) {
        figures = DashboardFigures();
        figures.error = errorText(e);
    } catch (...) {
        figures = DashboardFigures();
        figures.error = QStringLiteral("error desconocido al leer los reportes");
    }
    return figures;
}

DashboardFigures DashboardFigures::load(ReportReader::Shared& reader, const DateRange& range, const QDateTime& now,
                                        const std::function<bool()>& wanted, bool allDebts)
{
    // wanted returns false once the request is outdated, and check turns that into a Superseded
    // throw, which guarded() catches; with no wanted function, check never throws.
    auto check = [&] {
        if (wanted && !wanted()) throw Superseded{};
    };
    return guarded(reader, [&](DatabaseHelper& helper) { return read(helper, range, now, check, allDebts); });
}

DashboardFigures DashboardFigures::loadDebts(ReportReader::Shared& reader, const QDateTime& now)
{
    // Reads only the pending debt list and totals, with no limit and no checks, so it runs to the
    // end even if a newer load starts; _onDebtsLoaded() decides whether the result is used.
    return guarded(reader, [&](DatabaseHelper& helper) {
        FixedClock clock(now);
        DebtRepository debts(helper, clock);
        DashboardFigures figures;
        figures.pendingDebts = debts.getPendingDebtsByAmount();
        figures.pendingTotals = debts.getPendingTotals();
        return figures;
    });
}

// The three check() calls split the work into the range figures, the debts and the cash balance,
// so a superseded load finishes at most the step it is in.
template <class Check>
DashboardFigures DashboardFigures::read(DatabaseHelper& helper, const DateRange& range, const QDateTime& now,
                                        const Check& check, bool allDebts)
{
    DashboardFigures figures;
    // FixedClock pins now to the moment the request was made, so every query of this load sees the
    // same time.
    FixedClock clock(now);
    ReportsService service(helper, clock);
    DebtRepository debts(helper, clock);
    const QString start = range.value(QStringLiteral("start"));
    const QString end = range.value(QStringLiteral("end"));
    check();
    ReportsService::RangeFigures inRange = service.getRangeFigures(start, end);
    figures.summary = std::move(inRange.summary);
    figures.salesByHour = std::move(inRange.salesByHour);
    figures.salesByDay = std::move(inRange.salesByDay);
    figures.topProducts = std::move(inRange.topProducts);
    figures.paymentStats = std::move(inRange.paymentStats);
    check();
    // The panel shows the first few accounts and the count and total of all: those come from
    // SQL, so the load does not grow with the accounts.
    figures.pendingDebts = debts.getPendingDebtsByAmount(allDebts ? -1 : kDebtsShown);
    figures.pendingTotals = debts.getPendingTotals();
    check();
    figures.cashBalance = service.getCashBalanceInfo();
    return figures;
}

ReportsScreen::ReportsScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("reportsScreen"));
    // DashboardFigures travels by queued signal, so its metatype is registered once, when the
    // first screen is built.
    static const int registered = qRegisterMetaType<DashboardFigures>();
    Q_UNUSED(registered);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);

    // Header: title, period label, chips and refresh.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Reportes y Dashboard"), this);
    theme::setRole(title, "title");
    header->addWidget(title);
    periodLabel_ = plainLabel(QString(), this, badgeStyle(theme::kSecondary));
    periodLabel_->setObjectName(QStringLiteral("periodLabel"));
    header->addWidget(periodLabel_, 0, Qt::AlignVCenter);
    // The chips and the refresh button keep to the right and wrap onto a second row when the
    // window is narrow, instead of widening it.
    QWidget* chips = _buildFilterChips();
    // _buildFilterChips() gives its box a FlowLayout, which this cast relies on; the refresh
    // button joins that flow so it wraps together with the chips.
    auto* chipsRow = static_cast<FlowLayout*>(chips->layout());
    header->addWidget(chips, 1);
    auto* refresh = new QPushButton(this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(makeIcon(Icon::Refresh, theme::color(theme::kText), 20));
    refresh->setIconSize(QSize(20, 20));
    refresh->setToolTip(QStringLiteral("Actualizar"));
    refresh->setAccessibleName(QStringLiteral("Actualizar"));
    refresh->setAutoDefault(true);
    theme::setRole(refresh, "secondary");
    connect(refresh, &QPushButton::clicked, this, &ReportsScreen::_loadData);
    chipsRow->addWidget(refresh);
    column->addLayout(header);

    // Export row, wrapping too.
    auto* exportsBox = new QWidget(this);
    auto* exports = new FlowLayout(exportsBox, 8);
    exports->addWidget(_exportButton(QStringLiteral("CSV Ventas"), Icon::Download, "exportSalesCsv", &ReportsScreen::_exportCsv));
    exports->addWidget(_exportButton(QStringLiteral("PDF Ventas"), Icon::Receipt, "exportSalesPdf", &ReportsScreen::_exportPdf));
    exports->addWidget(_exportButton(QStringLiteral("CSV Deudas"), Icon::Download, "exportDebtsCsv", &ReportsScreen::_exportDebtsCsv));
    exports->addWidget(_exportButton(QStringLiteral("PDF Deudas"), Icon::Receipt, "exportDebtsPdf", &ReportsScreen::_exportDebtsPdf));
    // Shown while an export is written.
    exportBusy_ = new QWidget(exportsBox);
    exportBusy_->setObjectName(QStringLiteral("exportBusy"));
    auto* busyRow = new QHBoxLayout(exportBusy_);
    busyRow->setContentsMargins(8, 0, 0, 0);
    busyRow->setSpacing(8);
    busyRow->addWidget(new Spinner(exportBusy_, 18, theme::color(theme::kSecondary)));
    exportBusyLabel_ = plainLabel(QString(), exportBusy_);
    exportBusyLabel_->setObjectName(QStringLiteral("exportBusyLabel"));
    theme::setRole(exportBusyLabel_, "caption");
    busyRow->addWidget(exportBusyLabel_);
    exports->addWidget(exportBusy_);
    exportBusy_->hide();
    column->addWidget(exportsBox);
    // Owned by this screen: if the screen goes while an export runs, the file is still written
    // and nobody is told.
    exportWatcher_ = new QFutureWatcher<ExportOutcome>(this);
    // finished fires on this thread once the worker's promise finishes, and _onExported reads its
    // single result.
    connect(exportWatcher_, &QFutureWatcherBase::finished, this, &ReportsScreen::_onExported);

    // Body: spinner, error, or the figures.
    body_ = new QStackedWidget(this);
    // The page order sets the indexes used elsewhere: 0 is the spinner, 1 the error text and 2 the
    // scroll area with the figures.
    addLoadingPage(body_)->setObjectName(QStringLiteral("reportsSpinner"));
    errorLabel_ = addErrorPage(body_);
    errorLabel_->setObjectName(QStringLiteral("reportsError"));

    // The scroll area stays in place while its page is replaced on every load; horizontal
    // scrolling is off, so wide rows wrap or elide instead.
    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("reportsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    body_->addWidget(scroll_);
    column->addWidget(body_, 1);

    // The label is set before the first load so that it shows the initial period at once.
    periodLabel_->setText(_getFilterLabel());
    _loadData();
}

ReportsScreen::~ReportsScreen()
{
    // A load still running is for nobody now: let it stop at its next read.
    latest_->store(0);
}

DateRange ReportsScreen::currentRange() const
{
    // The range depends on the clock's current time, the chosen period and, for a custom period,
    // both bounds; callers read its start and end keys.
    return ReportsService::getDateRange(container_.clock(), period_, customStart_, customEnd_);
}

void ReportsScreen::_loadData()
{
    // loading_ makes _onDebtsLoaded() ignore debt lists that arrive while the whole period is
    // being read again.
    loading_ = true;
    body_->setCurrentIndex(0);
    // Each call takes a new generation and publishes it in latest_, and the worker keeps going
    // only while latest_ holds its own number. For example, pressing Semana and then Mes gives
    // generations 5 and 6: load 5 sees 6 at its next check and stops, and _onLoaded drops its late
    // result.
    const quint64 generation = ++generation_;
    latest_->store(generation);
    // The worker holds its own shared_ptr, so the atomic stays valid after this screen is
    // destroyed.
    const std::shared_ptr<std::atomic<quint64>> latest = latest_;
    const DateRange range = currentRange();
    const std::shared_ptr<ReportReader::Shared> reader = container_.reportReaderProvider().shared();
    const QDateTime now = container_.clock().now();

    // The relay lives on this thread; the worker only emits from it. A queued connection brings
    // the figures back here, and Qt drops it if this screen is gone by then.
    auto* relay = new DashboardLoadRelay;
    connect(relay, &DashboardLoadRelay::loaded, this, &ReportsScreen::_onLoaded, Qt::QueuedConnection);
    // The flag is read now: if the debts list is expanded, this load passes allDebts so the debt
    // query is not limited to kDebtsShown.
    const bool allDebts = debtsExpanded_;
    QThreadPool::globalInstance()->start([relay, reader, range, now, generation, latest, allDebts] {
        const DashboardFigures figures =
            DashboardFigures::load(*reader, range, now, [&] { return latest->load() == generation; }, allDebts);
        emit relay->loaded(generation, figures);
        relay->deleteLater();
    });
}

void ReportsScreen::_onLoaded(quint64 generation, const DashboardFigures& figures)
{
    // A newer request was made meanwhile: these figures are for a period no longer chosen.
    if (generation != generation_) return;
    // Error figures are stored too, and showBody() switches to the error page when error is set.
    figures_ = figures;
    loading_ = false;
    showBody();
}

void ReportsScreen::loadAllDebts()
{
    // This fetch uses the current generation without raising it, so it neither cancels nor
    // outdates a period load.
    auto* relay = new DashboardLoadRelay;
    connect(relay, &DashboardLoadRelay::loaded, this, &ReportsScreen::_onDebtsLoaded, Qt::QueuedConnection);
    const std::shared_ptr<ReportReader::Shared> reader = container_.reportReaderProvider().shared();
    const QDateTime now = container_.clock().now();
    const quint64 generation = generation_;
    QThreadPool::globalInstance()->start([relay, reader, now, generation] {
        emit relay->loaded(generation, DashboardFigures::loadDebts(*reader, now));
        relay->deleteLater();
    });
}

void ReportsScreen::_onDebtsLoaded(quint64 generation, const DashboardFigures& figures)
{
    // A newer load of the whole period brings its own list.
    if (generation != generation_ || loading_) return;
    // A failed fetch leaves the shown list as it was and warns only when the screen is on view.
    if (!figures.error.isEmpty()) {
        if (isVisible()) showNotice(this, QStringLiteral("Error: ") + figures.error, NoticeColor::Red);
        return;
    }
    // Only the debt figures are replaced; the rest of the dashboard is not rebuilt.
    figures_.pendingDebts = figures.pendingDebts;
    figures_.pendingTotals = figures.pendingTotals;
    refillDebtsTable();
}

void ReportsScreen::showBody()
{
    if (!figures_.error.isEmpty()) {
        errorLabel_->setText(QStringLiteral("Error: ") + figures_.error);
        body_->setCurrentIndex(1);
        return;
    }
    // The old page is deleted later and a new one is built from figures_. The scroll offset is
    // read before and set again after, so a refresh does not jump to the top.
    const int scrolled = scroll_->verticalScrollBar()->value();
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
    content_ = buildContent();
    scroll_->setWidget(content_);
    body_->setCurrentIndex(2);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QString ReportsScreen::_getFilterLabel() const
{
    if (period_ == QLatin1String("semana")) return QStringLiteral("Esta semana");
    if (period_ == QLatin1String("mes")) return QStringLiteral("Este mes");
    if (period_ == QString::fromUtf8("año")) return QStringLiteral("Este año");
    // A custom label needs both bounds, and with either one missing it reads Personalizado; 3
    // March to 10 March shows 03/03 - 10/03.
    if (period_ == kPersonalizado) {
        if (customStart_ && customEnd_)
            return customStart_->toString(QStringLiteral("dd/MM")) + QStringLiteral(" - ") +
                   customEnd_->toString(QStringLiteral("dd/MM"));
        return QStringLiteral("Personalizado");
    }
    return QStringLiteral("Hoy");
}

QWidget* ReportsScreen::_buildFilterChips()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("periodChips"));
    // The flow is right-aligned, so the chips keep to the right and wrap onto another row when the
    // window is narrow.
    auto* row = new FlowLayout(box, 6);
    row->setAlignRight(true);
    for (const Chip& chip : chips()) {
        auto* button = new QPushButton(makeButtonIcon(chip.icon, theme::color(theme::kTextMedium), 16),
                                       QString::fromUtf8(chip.label), box);
        button->setObjectName(QStringLiteral("chip_") + chip.value);
        button->setProperty("period", chip.value);
        button->setIconSize(buttonIconSize(16));
        // Chips are checkable so the current period shows pressed. A click toggles the state by
        // itself, and selectPeriod() or the custom branch then sets every chip again.
        button->setCheckable(true);
        button->setChecked(chip.value == period_);
        button->setAutoDefault(true); // Enter presses a focused chip, like Space
        theme::setRole(button, "segment");
        const QString value = chip.value;
        connect(button, &QPushButton::clicked, this, [this, value] {
            if (value == kPersonalizado) {
                // The dialog decides; until it applies, the period stays as it was.
                for (QPushButton* c : chips_) c->setChecked(c->property("period").toString() == period_);
                _showDateRangePicker();
            } else {
                selectPeriod(value);
            }
        });
        row->addWidget(button);
        chips_ << button;
    }
    return box;
}

void ReportsScreen::selectPeriod(const QString& period)
{
    period_ = period;
    // The chip whose period matches ends up checked and all the others unchecked.
    for (QPushButton* c : chips_) c->setChecked(c->property("period").toString() == period_);
    periodLabel_->setText(_getFilterLabel());
    _loadData();
}

void ReportsScreen::applyCustomRange(const QDateTime& start, const QDateTime& end)
{
    // Both bounds are stored before selectPeriod() is called, so the label and the load both use
    // them.
    customStart_ = start;
    customEnd_ = end;
    selectPeriod(kPersonalizado);
}

AppDialog* ReportsScreen::_showDateRangePicker()
{
    const QDateTime now = container_.clock().now();
    struct Working {
        QDateTime start;
        QDateTime end;
    };
    // The dialog edits a shared copy, and the screen's state changes only on confirm. With no
    // custom range yet, the copy starts a week back (604800 seconds) and ends now.
    auto working = std::make_shared<Working>(
        Working{customStart_.value_or(now.addSecs(-604800)), customEnd_.value_or(now)});

    auto* dialog = new AppDialog(this, QStringLiteral("Rango Personalizado"), QStringLiteral("Aplicar"));
    dialog->setObjectName(QStringLiteral("customRangeDialog"));
    // The pickers call back later, so the dialog and each field are reached through QPointers, and
    // every callback returns if its widget is gone.
    QPointer<AppDialog> guard(dialog);
    // Dates can be picked from 1 January 2020 up to today.
    const QDate first(2020, 1, 1);
    const QDate today = now.date();

    // member points at start or end, so one builder serves both fields; each button's text shows
    // the working value in dd/MM/yyyy HH:mm.
    auto addField = [&](const QString& caption, const char* name, QDateTime Working::*member) {
        auto* label = new QLabel(caption, dialog);
        theme::setRole(label, "fieldLabel");
        auto* field = new QPushButton(makeButtonIcon(Icon::Calendar, theme::color(theme::kTextMedium), 18),
                                      ((*working).*member).toString(QStringLiteral("dd/MM/yyyy HH:mm")), dialog);
        field->setObjectName(QString::fromLatin1(name));
        field->setIconSize(buttonIconSize(18));
        field->setAccessibleName(caption);
        field->setAutoDefault(true); // Enter on a focused field opens its pickers
        field->setMinimumHeight(42);
        theme::setRole(field, "secondary");
        field->setStyleSheet(QStringLiteral("text-align: left;"));
        label->setBuddy(field);
        dialog->body()->addWidget(label);
        dialog->body()->addWidget(field);
        QPointer<QPushButton> fieldGuard(field);
        connect(field, &QPushButton::clicked, dialog, [=] {
            const QDateTime current = (*working).*member;
            openDatePicker(dialog, current.date(), first, today, [=](const QDate& date) {
                if (!guard) return;
                openTimePicker(guard, current.time(), [=](const QTime& time) {
                    if (!guard || !fieldGuard) return;
                    (*working).*member = QDateTime(date, QTime(time.hour(), time.minute(), 0));
                    fieldGuard->setText(((*working).*member).toString(QStringLiteral("dd/MM/yyyy HH:mm")));
                    fieldGuard->setFocus();
                });
            });
        });
    };
    addField(QStringLiteral("Desde:"), "desdeField", &Working::start);
    addField(QStringLiteral("Hasta:"), "hastaField", &Working::end);

    QPointer<ReportsScreen> self(this);
    // An end before the start is refused with a notice and false, while equal bounds pass. If self
    // is gone by then, nothing is applied.
    dialog->setOnConfirm([self, working, dialog] {
        if (working->end < working->start) {
            showNotice(dialog, QStringLiteral("La fecha de fin debe ser posterior al inicio"), NoticeColor::Red);
            return false;
        }
        if (self) self->applyCustomRange(working->start, working->end);
        return true;
    });
    dialog->openModal();
    // Focus starts on the Desde field, found by the object name that addField gave it.
    dialog->findChild<QPushButton*>(QStringLiteral("desdeField"))->setFocus();
    return dialog;
}

// ---------------------------------------------------------------------------------------------
// Exports

QPushButton* ReportsScreen::_exportButton(const QString& text, Icon icon, const char* name,
                                          void (ReportsScreen::*action)())
{
    auto* button = new QPushButton(makeButtonIcon(icon, theme::color(theme::kSecondary), 16), text, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setIconSize(buttonIconSize(16));
    button->setAutoDefault(true);
    theme::setRole(button, "secondary");
    connect(button, &QPushButton::clicked, this, action);
    return button;
}

void ReportsScreen::runExport(const QString& prefix, const QString& what, std::function<QString(ReportsService&)> work)
{
    // Only one export runs at a time; further presses are ignored until _onExported clears the
    // flag.
    if (exporting_) return;
    // The folder and the shop's name come from this side; the worker takes copies only.
    ReportsService::ExportSetup setup;
    try {
        // exportSetup is read on this thread. A failure shows a notice only if the screen is
        // visible, and it leaves nothing marked busy.
        setup = container_.reportsProvider().exportSetup();
    } catch (const std::exception& e) {
        if (isVisible()) showErrorNotice(this, e);
        return;
    }
    // The busy state is set only after the setup succeeded, so a failed setup never shows the busy
    // row.
    exporting_ = true;
    exportPrefix_ = prefix;
    exportBusyLabel_->setText(QStringLiteral("Generando %1…").arg(what));
    exportBusy_->show();

    const std::shared_ptr<ReportReader::Shared> reader = container_.reportReaderProvider().shared();
    const QDateTime now = container_.clock().now();
    // The promise is started and handed to the watcher before the worker is queued.
    auto promise = std::make_shared<QPromise<ExportOutcome>>();
    promise->start();
    exportWatcher_->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, reader, now, setup, work = std::move(work)] {
        ExportOutcome outcome;
        try {
            reader->read([&](DatabaseHelper& helper) {
                // The time of the press names the file and heads the report.
                FixedClock clock(now);
                ReportsService service(helper, clock, setup);
                // work returns the path of the written file, which the notice shows after
                // exportPrefix_.
                outcome.path = work(service);
            });
        } catch (const std::exception& e) {
            outcome.error = errorMessage(e);
        } catch (...) {
            outcome.error = QStringLiteral("No se pudo exportar el reporte.");
        }
        // Exactly one result is added whatever happened, so _onExported always has one to read.
        promise->addResult(outcome);
        promise->finish();
    });
}

void ReportsScreen::_onExported()
{
    const ExportOutcome outcome = exportWatcher_->result();
    // The busy state is cleared even when the screen is hidden; only the notice depends on
    // visibility.
    exporting_ = false;
    exportBusy_->hide();
    if (!isVisible()) return;
    if (outcome.error.isEmpty())
        showNotice(this, exportPrefix_ + outcome.path, NoticeColor::Accent);
    else
        showNotice(this, QStringLiteral("Error: ") + outcome.error, NoticeColor::Red);
}

void ReportsScreen::_exportCsv()
{
    const DateRange range = currentRange();
    // The range is taken when the button is pressed and copied into the worker's lambda, so
    // changing the period during the export does not change the file.
    runExport(QStringLiteral("CSV: "), QStringLiteral("CSV Ventas"), [range](ReportsService& reports) {
        return reports.exportSalesToCsv(range.value(QStringLiteral("start")), range.value(QStringLiteral("end")));
    });
}

void ReportsScreen::_exportPdf()
{
    const DateRange range = currentRange();
    runExport(QStringLiteral("PDF: "), QStringLiteral("PDF Ventas"), [range](ReportsService& reports) {
        return reports.exportSalesToPdf(range.value(QStringLiteral("start")), range.value(QStringLiteral("end")));
    });
}

void ReportsScreen::_exportDebtsCsv()
{
    // Debt exports take no range.
    runExport(QStringLiteral("CSV: "), QStringLiteral("CSV Deudas"),
              [](ReportsService& reports) { return reports.exportDebtsCsv(); });
}

void ReportsScreen::_exportDebtsPdf()
{
    runExport(QStringLiteral("PDF: "), QStringLiteral("PDF Deudas"),
              [](ReportsService& reports) { return reports.exportDebtsPdf(); });
}

// ---------------------------------------------------------------------------------------------
// Body

QWidget* ReportsScreen::buildContent()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("reportsContent"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 4, 8, 16);
    column->setSpacing(16);

    // Summary cards.
    const QVariantMap& s = figures_.summary;
    const double ventas = real(s, "ventasTotales");
    const double ganancias = real(s, "ganancias");
    // The margin is profit as a percent of sales: 250 profit on 1000 in sales gives 25.0, and with
    // no sales it is 0 rather than a division by zero.
    const double margin = ventas > 0 ? ganancias / ventas * 100 : 0;
    // The margin shows one decimal, and a non-finite result shows 0.
    const QString marginText = QStringLiteral("Margen: %1%").arg(std::isfinite(margin) ? margin : 0, 0, 'f', 1);
    auto* cards = new QGridLayout;
    cards->setSpacing(12);
    // The grid and the cards are kept for arrangeForWidth(). cards_ is cleared because the
    // previous page, along with its cards, is being replaced.
    cardsGrid_ = cards;
    cards_.clear();
    // The five cards come in a fixed order, and arrangeForWidth() places them by index, so this
    // order is also their order on screen.
    const struct {
        Icon icon;
        QString title;
        QString value;
        QString subtitle;
        QRgb color;
    } cardData[] = {
        {Icon::Cash, QStringLiteral("Ventas del período"), formatCurrencyMx(ventas), QString(), theme::kAccent},
        {Icon::BarChart, QStringLiteral("Ganancias"), formatCurrencyMx(ganancias), marginText, 0xFF66BB6A},
        {Icon::Inventory, QStringLiteral("Productos vendidos"),
         formatCount(s.value(QStringLiteral("productosVendidos")).toLongLong()), QString(), 0xFF26A69A},
        {Icon::Receipt, QStringLiteral("Ventas realizadas"), formatCount(s.value(QStringLiteral("numVentas")).toLongLong()),
         QString(), theme::kOrange},
        {Icon::Wallet, QStringLiteral("Dinero en caja"), formatCurrencyMx(real(s, "dineroEnCaja")), QString(),
         theme::kPurpleLight},
    };
    for (const auto& c : cardData)
        cards_ << new DashboardCard(c.icon, c.title, c.value, c.subtitle, QColor::fromRgba(c.color), page);
    column->addLayout(cards);

    // Hour and day charts side by side.
    auto* charts = new QHBoxLayout;
    charts->setSpacing(12);
    charts->addWidget(new SalesLineChart(figures_.salesByHour, page), 1);
    charts->addWidget(new SalesBarChart(figures_.salesByDay, page), 1);
    column->addLayout(charts);

    // Products, payments and debts at 3 : 3 : 4.
    auto* panels = new QGridLayout;
    panels->setSpacing(12);
    panelsGrid_ = panels;
    // The debts panel is built empty and kept in debtsPanel_, so refillDebtsTable() can redo its
    // rows without rebuilding the page.
    debtsPanel_ = _buildDebtsTable();
    debtsPanel_->setParent(page);
    panels_ = {new SalesPieChart(figures_.topProducts, page),
               new PaymentMethodComparisonChart(figures_.paymentStats, page), debtsPanel_.data()};
    column->addLayout(panels);
    // The placement is forced because the grids are new and empty: the width may not have changed,
    // but the widgets still need their cells.
    arrangeForWidth(true);
    refillDebtsTable();

    // The cash panel appears only when the load returned cash balance data.
    if (!figures_.cashBalance.isEmpty()) {
        QFrame* cash = _buildCashBalancePanel();
        cash->setParent(page);
        column->addWidget(cash);
    }
    column->addStretch(1);
    return page;
}

void ReportsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeForWidth();
}

void ReportsScreen::arrangeForWidth(bool force)
{
    const bool narrow = width() < kNarrowBelow;
    // Nothing moves while the width stays on the same side of kNarrowBelow, unless forced, or
    // before buildContent() has made the grids; narrow_ is kept up to date either way.
    if ((narrow == narrow_ && !force) || !cardsGrid_ || !panelsGrid_) {
        narrow_ = narrow;
        return;
    }
    narrow_ = narrow;
    // Summary cards: five in a row, or three and two.
    const int perRow = narrow ? 3 : 5;
    for (int i = 0; i < int(cards_.size()); ++i) {
        // Null entries are skipped.
        if (!cards_[i]) continue;
        cardsGrid_->removeWidget(cards_[i]);
        cardsGrid_->addWidget(cards_[i], i / perRow, i % perRow);
    }
    for (int c = 0; c < 5; ++c) cardsGrid_->setColumnStretch(c, c < perRow ? 1 : 0);
    // Products, payments and debts at 3 : 3 : 4 in a row; narrow, the debts go below the two.
    for (const QPointer<QWidget>& w : panels_)
        if (w) panelsGrid_->removeWidget(w);
    // The panels are placed only while all three still exist.
    if (panels_.size() == 3 && panels_[0] && panels_[1] && panels_[2]) {
        panelsGrid_->addWidget(panels_[0], 0, 0);
        panelsGrid_->addWidget(panels_[1], 0, 1);
        if (narrow) panelsGrid_->addWidget(panels_[2], 1, 0, 1, 2);
        else panelsGrid_->addWidget(panels_[2], 0, 2);
    }
    panelsGrid_->setColumnStretch(0, 3);
    panelsGrid_->setColumnStretch(1, 3);
    // When narrow, column 2 is empty and gets no stretch, leaving columns 0 and 1 to share the
    // width evenly.
    panelsGrid_->setColumnStretch(2, narrow ? 0 : 4);
}

QFrame* ReportsScreen::_buildDebtsTable()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("debtsPanel"));
    // The horizontal size policy is Ignored, so long names do not widen the debts column past its
    // share.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    theme::setRole(panel, "card");
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

void ReportsScreen::toggleDebts()
{
    debtsExpanded_ = !debtsExpanded_;
    // The load read the first few accounts only; the rest are read once, when first asked for.
    if (debtsExpanded_ && figures_.pendingDebts.size() < figures_.pendingTotals.count) {
        loadAllDebts();
        return;
    }
    refillDebtsTable();
}

void ReportsScreen::refillDebtsTable()
{
    if (!debtsPanel_) return;
    // The focused widget's object name is noted so focus can move to its replacement, such as the
    // toggle just pressed.
    QWidget* focused = QApplication::focusWidget();
    QString focusedName;
    if (focused && debtsPanel_->isAncestorOf(focused)) focusedName = focused->objectName();
    // The old rows leave the panel at once (the pressed toggle among them is deleted later,
    // once its click has been handled).
    for (QWidget* old : debtsPanel_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Old rows are hidden and unparented now so the new rows can take their place in this same
        // pass; deletion waits for the event loop.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }

    // All rows go into one new inner widget added to the panel's layout, so the next refill can
    // drop them by removing the panel's direct children.
    auto* inner = new QWidget(debtsPanel_);
    inner->setObjectName(QStringLiteral("debtsInner"));
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);

    const QList<Debt>& debts = figures_.pendingDebts;
    // n is the total count of pending accounts, which may be larger than the number of rows
    // listed.
    const int n = int(figures_.pendingTotals.count);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(Icon::CreditScore, theme::color(theme::kOrange), 20, inner));
    auto* title = new ElidedLabel(QStringLiteral("Deudas Pendientes"), inner);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 11pt;"));
    header->addWidget(title, 1);
    // A header toggle appears only with more than three accounts; it offers to show all of them or
    // fewer.
    if (n > 3) {
        auto* toggle = new QPushButton(debtsExpanded_ ? QStringLiteral("Ver menos") : QStringLiteral("Ver todas (%1)").arg(n),
                                       inner);
        toggle->setObjectName(QStringLiteral("debtsHeaderToggle"));
        toggle->setAutoDefault(true);
        theme::setRole(toggle, "text");
        connect(toggle, &QPushButton::clicked, this, &ReportsScreen::toggleDebts);
        header->addWidget(toggle);
    }
    layout->addLayout(header);
    if (n > 0) {
        // The badge sits under the title: the panel is narrow beside the two charts.
        auto* total = plainLabel(QStringLiteral("Total: ") + formatCurrencyMxCents(figures_.pendingTotals.cents), inner,
                                 badgeStyle(theme::kOrange));
        total->setObjectName(QStringLiteral("debtsTotal"));
        auto* badgeRow = new QHBoxLayout;
        badgeRow->setContentsMargins(28, 0, 0, 4);
        badgeRow->addWidget(total);
        badgeRow->addStretch(1);
        layout->addLayout(badgeRow);
    }

    if (n == 0) {
        auto* none = plainLabel(QStringLiteral("No hay deudas pendientes"), inner);
        none->setObjectName(QStringLiteral("debtsEmpty"));
        theme::setRole(none, "subtitle");
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(80);
        layout->addWidget(none);
    }
    const int listed = int(debts.size());
    // When expanded, every listed row is shown; when collapsed, at most kDebtsShown.
    const int shown = debtsExpanded_ ? listed : std::min(listed, int(DashboardFigures::kDebtsShown));
    for (int i = 0; i < shown; ++i) {
        // The first row is marked in red and the rest in orange.
        const QRgb color = i == 0 ? theme::kRed : theme::kOrange;
        auto* row = new QWidget(inner);
        row->setObjectName(QStringLiteral("debtRow"));
        row->setProperty("position", i + 1);
        row->setProperty("markColor", QColor::fromRgba(color));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        auto* position = plainLabel(QString::number(i + 1), row,
                                    QStringLiteral("background: %1; color: %2; border-radius: 11px; font-weight: bold;")
                                        .arg(theme::cssAlpha(color, 50), theme::css(color)));
        position->setFixedSize(22, 22);
        position->setAlignment(Qt::AlignCenter);
        line->addWidget(position);
        auto* name = new ElidedLabel(debts[i].nombreCliente, row);
        name->setObjectName(QStringLiteral("debtName"));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
        line->addWidget(name, 1);
        auto* amount = plainLabel(formatCurrencyMx(debts[i].monto_pendiente), row,
                                  QStringLiteral("color: %1; font-weight: bold;").arg(theme::css(color)));
        amount->setObjectName(QStringLiteral("debtAmount"));
        line->addWidget(amount);
        layout->addWidget(row);
    }
    // The same toggle appears at the bottom: with 10 accounts it reads Mostrar 7 deudores más.
    if (n > 3) {
        auto* more = new QPushButton(debtsExpanded_ ? QStringLiteral("Contraer lista")
                                                    : QStringLiteral("Mostrar %1 deudores más").arg(n - 3),
                                     inner);
        more->setObjectName(QStringLiteral("debtsMoreButton"));
        more->setAutoDefault(true);
        theme::setRole(more, "text");
        connect(more, &QPushButton::clicked, this, &ReportsScreen::toggleDebts);
        layout->addWidget(more, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    debtsPanel_->layout()->addWidget(inner);

    // Collapsed, the three panels share one height; expanded, each keeps its own.
    if (panelsGrid_) {
        for (const QPointer<QWidget>& w : panels_)
            if (w) panelsGrid_->setAlignment(w, debtsExpanded_ ? Qt::AlignTop : Qt::Alignment());
    }
    // Focus goes back to the first widget in the new panel that carries the noted name. Rows all
    // share the name debtRow, so only uniquely named widgets come back exactly.
    if (!focusedName.isEmpty())
        if (auto* again = inner->findChild<QWidget*>(focusedName)) again->setFocus();
}

QString ReportsScreen::_formatDate(const QString& text)
{
    return formatTimestamp(text, QStringLiteral("dd/MM HH:mm"));
}

// The caption sits above the amount and is also stored as a property of the box.
QWidget* ReportsScreen::_cashStat(const QString& caption, double amount, bool bold, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("cashStat"));
    box->setProperty("caption", caption);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = plainLabel(caption, box);
    theme::setRole(label, "caption");
    layout->addWidget(label);
    // The main figure is bold at 13 pt, and the others are 11 pt.
    auto* value = plainLabel(formatMoney(amount), box,
                             QStringLiteral("color: white; font-size: %1pt; %2")
                                 .arg(bold ? 13 : 11)
                                 .arg(bold ? QStringLiteral("font-weight: bold;") : QString()));
    value->setObjectName(QStringLiteral("cashStatValue"));
    layout->addWidget(value);
    return box;
}

QFrame* ReportsScreen::_buildCashBalancePanel()
{
    const QVariantMap& info = figures_.cashBalance;
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("cashPanel"));
    theme::setRole(panel, "card");
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(Icon::Wallet, theme::color(theme::kSecondary), 20, panel));
    header->addWidget(plainLabel(QStringLiteral("Balance de Caja"), panel,
                                 QStringLiteral("color: white; font-weight: bold; font-size: 11pt;")));
    header->addStretch(1);
    layout->addLayout(header);

    // hasActive chooses between the active session box, with its five figures, and a line saying
    // there is no active session.
    if (info.value(QStringLiteral("hasActive")).toBool()) {
        auto* box = new QFrame(panel);
        box->setObjectName(QStringLiteral("activeSessionBox"));
        box->setStyleSheet(QStringLiteral("QFrame#activeSessionBox { background: %1; border: 1px solid %2;"
                                          " border-radius: 10px; }")
                               .arg(theme::cssAlpha(theme::kGreen, 25), theme::cssAlpha(theme::kGreen, 90)));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(14, 10, 14, 12);
        boxLayout->setSpacing(10);
        auto* top = new QHBoxLayout;
        top->addWidget(plainLabel(QString::fromUtf8("SESIÓN ACTIVA"), box, badgeStyle(0xFF66BB6A)));
        top->addStretch(1);
        auto* apertura = plainLabel(_formatDate(info.value(QStringLiteral("activeApertura")).toString()), box);
        apertura->setObjectName(QStringLiteral("activeApertura"));
        theme::setRole(apertura, "caption");
        top->addWidget(apertura);
        boxLayout->addLayout(top);
        auto* stats = new QHBoxLayout;
        stats->setSpacing(16);
        stats->addWidget(_cashStat(QStringLiteral("Monto Inicial"), real(info, "activeMontoInicial"), false, box), 1);
        stats->addWidget(_cashStat(QStringLiteral("Cobros Efectivo"), real(info, "activeCashSales"), false, box), 1);
        stats->addWidget(_cashStat(QStringLiteral("Cobros Tarjeta"), real(info, "activeCardSales"), false, box), 1);
        stats->addWidget(_cashStat(QStringLiteral("Retiros"), real(info, "activeWithdrawals"), false, box), 1);
        stats->addWidget(_cashStat(QStringLiteral("Efectivo en Caja"), real(info, "activeBalance"), true, box), 1);
        boxLayout->addLayout(stats);
        layout->addWidget(box);
    } else {
        auto* none = plainLabel(QString::fromUtf8("No hay sesión de caja activa"), panel);
        none->setObjectName(QStringLiteral("noActiveSession"));
        theme::setRole(none, "subtitle");
        layout->addWidget(none);
    }

    // Each closed entry is a map holding a CashSession under session and its totals under their
    // own keys; a missing closing date shows as a dash.
    const QVariantList closed = info.value(QStringLiteral("closedSessions")).toList();
    if (!closed.isEmpty()) {
        auto* caption = plainLabel(QStringLiteral("Sesiones Anteriores"), panel);
        theme::setRole(caption, "fieldLabel");
        layout->addWidget(caption);
        for (const QVariant& entryValue : closed) {
            const QVariantMap entry = entryValue.toMap();
            const CashSession session = entry.value(QStringLiteral("session")).value<CashSession>();
            auto* row = new QWidget(panel);
            row->setObjectName(QStringLiteral("closedSessionRow"));
            // Wraps its figures under the dates when the screen is narrow, never widening it.
            auto* line = new FlowLayout(row, 16);
            line->setContentsMargins(0, 4, 0, 4);
            const QString span = _formatDate(session.fechaApertura) + QString::fromUtf8(" → ") +
                                 (session.fechaCierre ? _formatDate(*session.fechaCierre) : QStringLiteral("-"));
            auto* when = plainLabel(span, row, QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
            when->setObjectName(QStringLiteral("sessionSpan"));
            line->addWidget(when);
            const QString muted = QStringLiteral("color: %1;").arg(theme::css(theme::kTextMedium));
            line->addWidget(plainLabel(QStringLiteral("Efectivo: ") + formatMoney(real(entry, "ventasEfectivo")), row, muted));
            line->addWidget(plainLabel(QStringLiteral("Tarjeta: ") + formatMoney(real(entry, "ventasTarjeta")), row, muted));
            line->addWidget(plainLabel(QStringLiteral("Retiros: ") + formatMoney(real(entry, "retiros")), row, muted));
            auto* balance = plainLabel(QStringLiteral("Efectivo Caja: ") + formatMoney(real(entry, "balance")), row,
                                       QStringLiteral("color: white; font-weight: bold;"));
            balance->setObjectName(QStringLiteral("sessionBalance"));
            line->addWidget(balance);
            layout->addWidget(row);
        }
    }
    return panel;
}
