/*
 * Opens date and time choosers inside the application's dialog and hands the chosen value to a
 * callback. Each function builds its editor, registers a confirm handler that reads the editor,
 * opens the dialog modally and only then focuses the editor.
 */
#include "widgets/date_time_picker.h"

#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"

#include <QCalendarWidget>
#include <QPointer>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

AppDialog* openDatePicker(QWidget* parent, const QDate& selected, const QDate& first, const QDate& last,
                          std::function<void(const QDate&)> onPicked)
{
    auto* dialog = new AppDialog(parent, QStringLiteral("Seleccionar fecha"), QStringLiteral("Aceptar"));
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    // The starting day is pulled into the allowed range; std::clamp requires that first is not
    // after last.
    calendar->setSelectedDate(std::clamp(selected, first, last));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setMinimumSize(340, 290);
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QAbstractItemView { selection-background-color: %1; selection-color: white;"
                       " background: %2; outline: none; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %3; }"
                       "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %2; }"
                       "QCalendarWidget QToolButton { color: white; font-weight: bold; background: transparent; }")
            .arg(theme::css(theme::kAccent), theme::css(theme::kSurface), theme::css(theme::kTextMuted)));
    // Weekends in the ordinary text colour: red is kept for errors.
    QTextCharFormat weekend;
    weekend.setForeground(theme::color(theme::kTextMedium));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    // Days that cannot be chosen look muted on the pages that show them.
    QTextCharFormat unavailable;
    unavailable.setForeground(theme::color(theme::kGrey));
    // Marking 42 days, six weeks, on each side of the range covers every out-of-range day that a
    // month page can show, since a page has at most six rows of seven days.
    for (int i = 1; i <= 42; ++i) {
        calendar->setDateTextFormat(last.addDays(i), unavailable);
        calendar->setDateTextFormat(first.addDays(-i), unavailable);
    }
    dialog->body()->addWidget(calendar);
    // Enter on a day (or a double click) picks it, like the confirming button.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &AppDialog::confirm);
    dialog->setOnConfirm([calendar, onPicked = std::move(onPicked)] {
        const QDate date = calendar->selectedDate();
        // After this dialog has gone, so a follow-up dialog opens on top of the right window.
        QTimer::singleShot(0, [onPicked, date] { onPicked(date); });
        return true;
    });
    dialog->openModal();
    // Focus is set after the dialog opens, so the arrow keys move the day at once.
    calendar->setFocus();
    return dialog;
}

AppDialog* openTimePicker(QWidget* parent, const QTime& selected, std::function<void(const QTime&)> onPicked)
{
    auto* dialog = new AppDialog(parent, QStringLiteral("Seleccionar hora"), QStringLiteral("Aceptar"));
    dialog->setObjectName(QStringLiteral("timePickerDialog"));
    // Seconds and milliseconds of the given time are dropped; an invalid time starts the editor at
    // 00:00.
    auto* edit = new QTimeEdit(selected.isValid() ? QTime(selected.hour(), selected.minute()) : QTime(0, 0), dialog);
    edit->setObjectName(QStringLiteral("timeEdit"));
    // The HH:mm format gives a 24-hour editor with only an hour section and a minute section.
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setMinimumHeight(42);
    edit->setAccessibleName(QStringLiteral("Hora"));
    dialog->body()->addWidget(edit);
    dialog->setOnConfirm([edit, onPicked = std::move(onPicked)] {
        // The time is rebuilt from hour and minute with seconds set to 0. Unlike the date picker,
        // the callback runs at once, while the dialog confirms.
        onPicked(QTime(edit->time().hour(), edit->time().minute(), 0));
        return true;
    });
    dialog->openModal();
    edit->setFocus();
    // The hour is selected, so typing "0930" sets the time straight away.
    edit->setSelectedSection(QDateTimeEdit::HourSection);
    return dialog;
}
