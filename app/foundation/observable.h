#pragma once
// A value that tells its observers of every change. Observers are tied to a
// QObject and forgotten when it is destroyed, so views never outlive their
// subscription.

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

template <typename T>
class Observable {
public:
    using Listener = std::function<void(const T&)>;

    explicit Observable(T value = T()) : _value(std::move(value)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return _value; }

    void set(T value) {
        if (value == _value) return;
        _value = std::move(value);
        // A listener may add observers or destroy its context while we notify.
        const auto current = _observers;
        for (const auto& observer : current)
            if (observer.context) observer.listener(_value);
        std::erase_if(_observers, [](const Observer& o) { return !o.context; });
    }

    // Calls `listener` after each change while `context` exists.
    void observe(QObject* context, Listener listener) {
        _observers.push_back({QPointer<QObject>(context), std::move(listener)});
    }

private:
    struct Observer {
        QPointer<QObject> context;
        Listener listener;
    };
    T _value;
    std::vector<Observer> _observers;
};
