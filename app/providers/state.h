#pragma once

#include <QObject>
#include <QString>

#include <utility>

// Base of every state holder: screens connect to changed() and read the value again.
class StateHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

// A state holder for one plain value.
template <class T>
class ValueHolder : public StateHolder {
public:
    explicit ValueHolder(T initial = T()) : value_(std::move(initial)) {}
    const T& value() const { return value_; }
    void set(T v)
    {
        value_ = std::move(v);
        emit changed();
    }

protected:
    // For a holder that changes a part of a large value where it lies, then says so.
    T& mutableValue() { return value_; }
    void notifyChanged() { emit changed(); }

private:
    T value_;
};

// A value that is loading, holds data, or holds an error with its message.
template <class T>
class AsyncValue {
public:
    enum class Kind { Loading, Data, Error };

    static AsyncValue loading() { return AsyncValue(Kind::Loading, T(), QString()); }
    static AsyncValue data(T value) { return AsyncValue(Kind::Data, std::move(value), QString()); }
    static AsyncValue error(QString message) { return AsyncValue(Kind::Error, T(), std::move(message)); }

    Kind kind() const { return kind_; }
    bool isLoading() const { return kind_ == Kind::Loading; }
    bool hasData() const { return kind_ == Kind::Data; }
    bool hasError() const { return kind_ == Kind::Error; }
    // The data; empty unless hasData().
    const T& value() const { return value_; }
    // The data, to change where it lies.
    T& mutableValue() { return value_; }
    const QString& errorMessage() const { return error_; }

private:
    AsyncValue(Kind kind, T value, QString error)
        : kind_(kind), value_(std::move(value)), error_(std::move(error)) {}
    Kind kind_;
    T value_;
    QString error_;
};
