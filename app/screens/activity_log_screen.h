#pragma once

#include "repositories/activity_log_repository.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QWidget>

class ProviderContainer;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The log's entries as a table: Fecha, Usuario, Tipo, Descripción, Anterior, Nuevo.
class ActivityLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(QList<ActivityEntry> entries);
    const QList<ActivityEntry>& entries() const { return entries_; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The header and each row as the table shows them, for the CSV export.
    QList<QStringList> rows() const;

private:
    QList<ActivityEntry> entries_;
};

// "Bitácora": who did what, newest first, filtered by days, user and kind, and exported to
// CSV. Administrators only. Nothing here can change an entry.
class ActivityLogScreen : public QWidget {
    Q_OBJECT
public:
    explicit ActivityLogScreen(ProviderContainer& container, QWidget* parent = nullptr);

    ActivityLogModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QComboBox* userFilter() const { return user_; }
    QComboBox* kindFilter() const { return kind_; }
    void setDays(const QDate& from, const QDate& to);
    // Reads the entries again with the filters shown.
    void reload();
    // Writes "bitacora_{stamp}.csv" into the documents folder; returns its path, or an empty
    // text after showing why it failed.
    QString _exportCsv();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pickDay(bool first);
    void fillUsers();

    ProviderContainer& container_;
    QDate from_;
    QDate to_;
    QPushButton* fromButton_;
    QPushButton* toButton_;
    QComboBox* user_;
    QComboBox* kind_;
    QLabel* countLabel_;
    ActivityLogModel* model_;
    QTableView* table_;
};
