/*
 * Shows the activity log as a read-only table, filtered by a day range, a user and a kind, and
 * writes what the table shows to a CSV file. ActivityLogModel holds the entries and turns each
 * cell into text; rows() reuses that text so the export matches the screen. The screen keeps from_
 * and to_ as its day range. Every filter change, date pick or non-spontaneous show calls reload,
 * which builds an ActivityLogRepository::Filter and replaces the model's entries. Read errors go
 * to the count label and do not escape.
 */
#include "screens/activity_log_screen.h"

#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/format.h"
#include "providers/provider_container.h"
#include "repositories/user_repository.h"
#include "services/report_files.h"
#include "widgets/app_theme.h"
#include "widgets/date_time_picker.h"
#include "widgets/notice.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// This order fixes both the cell switch in data and the header list, so the two must change
// together. ColumnCount stays last because its value is the number of columns.
enum Column { Fecha, Usuario, Tipo, Descripcion, Anterior, Nuevo, ColumnCount };
}

void ActivityLogModel::setEntries(QList<ActivityEntry> entries)
{
    // A full reset is used because the list is replaced whole, not edited row by row.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int ActivityLogModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(entries_.size());
}

int ActivityLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActivityLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    // Display, tooltip and screen readers get the same text, so a description cut off in its cell
    // can still be read whole from the tooltip.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
    const ActivityEntry& e = entries_[index.row()];
    switch (index.column()) {
    case Fecha: return formatTimestamp(e.fecha, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case Usuario: return e.nombre_usuario;
    case Tipo: return e.tipo;
    case Descripcion: return e.descripcion;
    // A missing previous or new value shows as an empty cell, not as an error.
    case Anterior: return e.valor_anterior.value_or(QString());
    case Nuevo: return e.valor_nuevo.value_or(QString());
    default: return {};
    }
}

QVariant ActivityLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList headers{QStringLiteral("Fecha"),       QStringLiteral("Usuario"),
                                     QStringLiteral("Tipo"),        QStringLiteral("Descripción"),
                                     QStringLiteral("Anterior"),    QStringLiteral("Nuevo")};
    // value() gives an empty text for any section outside the six.
    return headers.value(section);
}

QList<QStringList> ActivityLogModel::rows() const
{
    QList<QStringList> out;
    QStringList header;
    // The header comes first, then one line per entry built from the display text, so the CSV has
    // the same columns and wording as the table.
    for (int c = 0; c < ColumnCount; ++c) header << headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    out << header;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < ColumnCount; ++c) row << data(index(r, c), Qt::DisplayRole).toString();
        out << row;
    }
    return out;
}

ActivityLogScreen::ActivityLogScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("activityLogScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Bitácora"), this);
    theme::setRole(title, "title");
    column->addWidget(title);

    auto* filters = new QHBoxLayout;
    filters->setSpacing(8);
    // Both date buttons are built here and added to the filter row in call order, which is also
    // their order on screen.
    auto button = [this, filters](const QString& name, const QString& accessible) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setAccessibleName(accessible);
        b->setAutoDefault(true);
        theme::setRole(b, "secondary");
        filters->addWidget(b);
        return b;
    };
    auto caption = [this, filters](const QString& text) {
        auto* label = new QLabel(text, this);
        theme::setRole(label, "fieldLabel");
        filters->addWidget(label);
        return label;
    };
    caption(QStringLiteral("Desde"));
    fromButton_ = button(QStringLiteral("logFromButton"), QStringLiteral("Desde"));
    connect(fromButton_, &QPushButton::clicked, this, [this] { pickDay(true); });
    caption(QStringLiteral("Hasta"));
    toButton_ = button(QStringLiteral("logToButton"), QStringLiteral("Hasta"));
    connect(toButton_, &QPushButton::clicked, this, [this] { pickDay(false); });
    // setBuddy ties each caption to its combo box for keyboard use and accessibility.
    caption(QStringLiteral("Usuario"))->setBuddy(user_ = new QComboBox(this));
    user_->setObjectName(QStringLiteral("logUserFilter"));
    filters->addWidget(user_);
    caption(QStringLiteral("Tipo"))->setBuddy(kind_ = new QComboBox(this));
    kind_->setObjectName(QStringLiteral("logKindFilter"));
    kind_->addItem(QStringLiteral("Todos"), QString());
    for (const QString& kind : activity::kinds()) kind_->addItem(kind, kind);
    filters->addWidget(kind_);
    filters->addStretch(1);
    auto* exportButton = new QPushButton(QStringLiteral("Exportar CSV"), this);
    exportButton->setObjectName(QStringLiteral("logExportButton"));
    exportButton->setAutoDefault(true);
    connect(exportButton, &QPushButton::clicked, this, [this] { _exportCsv(); });
    filters->addWidget(exportButton);
    column->addLayout(filters);

    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("logCount"));
    column->addWidget(countLabel_);

    model_ = new ActivityLogModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("logTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(Descripcion, QHeaderView::Stretch);
    table_->setColumnWidth(Fecha, 150);
    table_->setColumnWidth(Usuario, 140);
    table_->setColumnWidth(Tipo, 110);
    table_->setColumnWidth(Anterior, 160);
    column->addWidget(table_, 1);

    // The first range is seven days counting today (today minus 6 through today), taken from the
    // container's clock.
    const QDate today = container_.clock().now().date();
    from_ = today.addDays(-6);
    to_ = today;
    // The users are filled before the index signals are connected, so filling them triggers no
    // reload. reload then runs once at the end.
    fillUsers();
    connect(user_, &QComboBox::currentIndexChanged, this, &ActivityLogScreen::reload);
    connect(kind_, &QComboBox::currentIndexChanged, this, &ActivityLogScreen::reload);
    reload();
}

void ActivityLogScreen::showEvent(QShowEvent* event)
{
    // Spontaneous shows, such as the window system restoring the window, skip the reload. A show
    // requested by the program reads the log again.
    QWidget::showEvent(event);
    // What was done since the last look counts too.
    if (!event->spontaneous()) reload();
}

void ActivityLogScreen::fillUsers()
{
    // The blocker stops clear and addItem from emitting currentIndexChanged, which would otherwise
    // call reload once per change.
    const QSignalBlocker quiet(user_);
    user_->clear();
    user_->addItem(QStringLiteral("Todos"), QString());
    try {
        for (const User& u : container_.userRepositoryProvider().getUsers()) user_->addItem(u.nombre, u.id);
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
    }
}

void ActivityLogScreen::setDays(const QDate& from, const QDate& to)
{
    // Either order is accepted: days 10 and 3 become a range from 3 to 10.
    from_ = std::min(from, to);
    to_ = std::max(from, to);
    reload();
}

void ActivityLogScreen::pickDay(bool first)
{
    // The picker answers later through its callback, so a QPointer is captured. The callback does
    // nothing once the screen is gone.
    QPointer<ActivityLogScreen> self(this);
    openDatePicker(this, first ? from_ : to_, QDate(2023, 1, 1), container_.clock().now().date(),
                   [self, first](const QDate& day) {
                       if (!self) return;
                       // Picking a start after the current end moves the end up to it, and picking
                       // an end before the start moves the start back to it, so the range is never
                       // inverted.
                       if (first) self->setDays(day, std::max(day, self->to_));
                       else self->setDays(std::min(day, self->from_), day);
                   });
}

void ActivityLogScreen::reload()
{
    fromButton_->setText(from_.toString(QStringLiteral("dd/MM/yyyy")));
    toButton_->setText(to_.toString(QStringLiteral("dd/MM/yyyy")));
    ActivityLogRepository::Filter filter;
    // The lower bound is midnight at the start of the first day.
    filter.desde = timestampText(QDateTime(from_, QTime(0, 0)));
    // The upper bound takes the last millisecond of the last day, multiplies it by 1000 and adds
    // 999. Stamps finer than a millisecond at the very end of that day therefore still fall
    // inside.
    filter.hasta = timestampText(QDateTime(to_, QTime(23, 59, 59, 999)).toMSecsSinceEpoch() * 1000 + 999);
    filter.idUsuario = user_->currentData().toString();
    filter.tipo = kind_->currentData().toString();
    try {
        model_->setEntries(container_.activityLogProvider().entries(filter));
        // The count is read from the model after the reset, so it always matches the rows shown.
        countLabel_->setText(QStringLiteral("%1 registros").arg(model_->rowCount()));
    } catch (const std::exception& e) {
        // On failure the table is emptied rather than left showing entries that no longer match
        // the filters.
        model_->setEntries({});
        countLabel_->setText(QStringLiteral("Error: ") + errorText(e));
    }
}

QString ActivityLogScreen::_exportCsv()
{
    // The export writes what the model holds now, which is the filtered table as last read, not
    // the whole log.
    try {
        // Beside the database file, where every report goes.
        const QString path =
            writeReportFile(QFileInfo(container_.databaseHelper().path()).absolutePath(),
                            QStringLiteral("bitacora_%1.csv").arg(reportFileStamp(container_.clock())),
                            csvDocument(model_->rows()));
        showNotice(this, QStringLiteral("Bitácora exportada: ") + path, NoticeColor::Green);
        return path;
    } catch (const std::exception& e) {
        // The notice explains the failure, and the empty path returned tells the caller that
        // nothing was written.
        showErrorNotice(this, e);
        return QString();
    }
}
