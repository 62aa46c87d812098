#pragma once

#include <QString>

class Database;

// Numbers a shop never sees reused: tickets ("ticket"), returns ("devolucion") and closings
// ("corte"). Call inside the transaction that stores what the number labels: a rollback
// gives the number back, a commit keeps it taken.
qint64 takeNextNumber(Database& db, const QString& counter);
