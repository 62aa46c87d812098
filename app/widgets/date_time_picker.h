#pragma once

#include <QDate>
#include <QTime>

#include <functional>

class AppDialog;
class QWidget;

// A calendar in a dialog: arrows move the day, Enter or "Aceptar" picks it, Escape or
// "Cancelar" leaves things as they were. Only days from first to last can be chosen.
// onPicked runs with the chosen day after the dialog has closed.
AppDialog* openDatePicker(QWidget* parent, const QDate& selected, const QDate& first, const QDate& last,
                          std::function<void(const QDate&)> onPicked);

// Hours and minutes in a dialog, 24-hour; onPicked runs with the chosen time (seconds 0) as
// the dialog confirms.
AppDialog* openTimePicker(QWidget* parent, const QTime& selected, std::function<void(const QTime&)> onPicked);
