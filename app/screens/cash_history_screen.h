#pragma once

#include "models/cash_movement.h"
#include "models/cash_session.h"

#include <QAbstractListModel>
#include <QHash>
#include <QWidget>

#include <optional>

class MovementList;
class ProviderContainer;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

// The closed sessions as list rows: opening date, "HH:mm — HH:mm", the opener's name, the
// opening amount and the expected cash; the selected session's row is highlighted.
class SessionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        DateTextRole = Qt::DisplayRole, // opening date "dd/MM/yyyy"
        TimesTextRole = Qt::UserRole + 1, // "08:00 — 20:30"
        OpenerRole,                       // the opener's name
        InicialTextRole,                  // "Inicial: $200.00"
        EsperadoTextRole,                 // "$220.00"
        SelectedRole,                     // bool
        SessionIdRole,
    };
    using QAbstractListModel::QAbstractListModel;

    void setSessions(QList<CashSession> sessions, const QHash<QString, QString>& names);
    void setSelectedId(const QString& id);
    const QList<CashSession>& sessions() const { return sessions_; }
    int rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<CashSession> sessions_;
    QHash<QString, QString> names_;
    QString selectedId_;
};

// The administrators' review of closed cash sessions: the list on the left, the selected
// session's figures and movements on the right. It only reads.
class CashHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit CashHistoryScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Shows the loading indicator and reads the closed sessions once the indicator is drawn.
    void _loadSessions();
    void _selectSession(const CashSession& session);
    // The selected session's closing ticket again, marked "COPIA".
    void _reprintClosing();

    bool isLoading() const { return loading_; }
    QListView* sessionList() const { return sessionList_; }
    SessionListModel* sessionModel() const { return sessionModel_; }
    MovementList* movementList() const { return movements_; }
    std::optional<CashSession> selectedSession() const { return selected_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSessions();
    void showSessions();
    void _buildDetail();
    QWidget* _summaryChip(const QString& caption, bool emphasised, QWidget* parent);
    QString nameOf(const QString& userId);
    void focusFirstField();

    ProviderContainer& container_;
    bool loading_ = true;
    QList<CashSession> sessions_;
    std::optional<CashSession> selected_;
    QList<CashMovement> selectedMovements_;
    QHash<QString, QString> names_;
    QString loadError_;

    QToolButton* refresh_;
    QStackedWidget* body_;
    QWidget* loadingPage_;
    QWidget* contentPage_;
    QStackedWidget* listStack_;
    QWidget* emptyList_;
    QLabel* listError_;
    QListView* sessionList_;
    SessionListModel* sessionModel_;
    QStackedWidget* detailStack_;
    QWidget* noSelection_;
    QWidget* detail_;
    QLabel* detailTitle_;
    QLabel* detailOpener_;
    MovementList* movements_;
    bool readPending_ = false;
    bool focusListAfterLoad_ = true; // the first load, or a reload started from the list
};
