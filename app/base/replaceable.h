#pragma once
// A process-wide object that tests replace for the life of a scope. The
// program asks replacement() and uses its own object when there is none; a
// test holds a guard, so no replacement outlives the test that made it.
//
//   if (Clock* clock = Replaceable<Clock>::replacement()) return *clock;
//   Replaceable<Clock>::Scoped use(manualClock);                 // not owned
//   Replaceable<DeviceInfo>::ScopedValue device{DeviceInfo{...}};  // owned
//
// `Tag` tells apart two slots of the same type.

#include <utility>

template <typename T, typename Tag = T>
class Replaceable {
public:
    // The innermost replacement in place, or nullptr.
    static T* replacement() { return _current(); }

    // Puts `replacement` in place until the guard goes; guards nest, the
    // previous one comes back. Not owned.
    class Scoped {
    public:
        explicit Scoped(T& replacement) : _previous(std::exchange(_current(), &replacement)) {}
        ~Scoped() { _current() = _previous; }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        T* _previous;
    };

    // A guard that holds its replacement itself.
    class ScopedValue {
    public:
        template <typename... Args>
        explicit ScopedValue(Args&&... args) : _value(std::forward<Args>(args)...), _scope(_value) {}

        T& operator*() { return _value; }
        T* operator->() { return &_value; }

    private:
        T _value;
        Scoped _scope;
    };

private:
    static T*& _current() {
        static T* current = nullptr;
        return current;
    }
};
