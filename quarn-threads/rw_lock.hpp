// RwLock: a value reachable only through a read guard (shared) or a write guard (sole access),
// for the stores that several jobs and the user-interface thread use at once.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quarn {

// Shared access to a value for as long as the guard lives.
template <class T>
class ReadGuard {
public:
    ReadGuard(std::shared_mutex& mutex, const T& value) : lock_(mutex), value_(&value) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }

private:
    std::shared_lock<std::shared_mutex> lock_;
    const T* value_;
};

// Sole access to a value for as long as the guard lives.
template <class T>
class WriteGuard {
public:
    WriteGuard(std::shared_mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    std::unique_lock<std::shared_mutex> lock_;
    T* value_;
};

template <class T>
class RwLock {
public:
    RwLock() = default;
    explicit RwLock(T value) : value_(std::move(value)) {}

    ReadGuard<T> read() const { return ReadGuard<T>(mutex_, value_); }
    WriteGuard<T> write() { return WriteGuard<T>(mutex_, value_); }

private:
    mutable std::shared_mutex mutex_;
    T value_{};
};

}  // namespace quarn
