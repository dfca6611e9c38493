#pragma once

#include <memory>

// A value kept on the heap and shared until changed: for a large, seldom-set part of a
// record that is copied often and read deep inside recursions (a saved tree's requests),
// where holding it inline would multiply the stack every level takes. Reads never
// allocate; an empty box reads as a default T.
template <typename T>
class Boxed {
public:
    Boxed() = default;
    Boxed(T value) : _value(std::make_shared<T>(std::move(value))) {}  // NOLINT: a value

    [[nodiscard]] const T& get() const { return _value ? *_value : empty(); }
    operator const T&() const { return get(); }  // NOLINT: reads as the value
    const T* operator->() const { return &get(); }
    // Writing detaches from every other copy first.
    T* operator->() {
        if (!_value)
            _value = std::make_shared<T>();
        else if (_value.use_count() > 1)
            _value = std::make_shared<T>(*_value);
        return _value.get();
    }
    bool operator==(const Boxed& other) const { return get() == other.get(); }

private:
    static const T& empty() {
        static const T value;
        return value;
    }
    std::shared_ptr<T> _value;
};
