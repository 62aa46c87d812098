#pragma once

#include <QString>
#include <stdexcept>

// A refusal by the application: a Spanish message for the user.
class AppException : public std::runtime_error {
public:
    explicit AppException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }
    // The text form screens show after "Error: ".
    QString toString() const { return QStringLiteral("Exception: ") + message_; }

private:
    QString message_;
};

// A row value of the wrong kind, or a missing required column.
class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a person is told about a database failure they can meet (locked, disk full, read-only,
// damaged, cannot open, disk error), in Spanish and saying what to do; an empty text for any
// other code. path names the file where it helps.
QString databaseFailureText(int sqliteCode, const QString& path = QString());

// The text form of any failure: "Exception: {message}" for refusals, the raw text otherwise.
QString errorText(const std::exception& e);
// The refusal's message without the "Exception: " prefix; the raw text for other failures.
QString errorMessage(const std::exception& e);
