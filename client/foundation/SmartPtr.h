#pragma once
// AUTO::CSmartPtr: the program's reference-counted owning pointer, a thin face
// over std::shared_ptr so the program has one shared ownership underneath.
// Copies share one count; the last release destroys the object in the form it
// was allocated (single or array) by the deleter chosen where it was handed
// over, where its class is whole: a copy released in code that only declares
// the class still runs its destructor. The count is atomic: copies are made
// and released on different threads, not always under a container's lock.
// One pointer object itself is not to be used by two threads at once.
#include <cstdint>
#include <memory>
#include <utility>

namespace AUTO {

template <typename T>
class CSmartPtr {
public:
    CSmartPtr() = default;
    CSmartPtr(const CSmartPtr&) = default;
    CSmartPtr(CSmartPtr&& other) noexcept : m_shared(std::exchange(other.m_shared, nullptr)) {}
    CSmartPtr& operator=(const CSmartPtr&) = default;
    CSmartPtr& operator=(CSmartPtr&& other) noexcept {
        if (this != &other) m_shared = std::exchange(other.m_shared, nullptr);
        return *this;
    }
    ~CSmartPtr() = default;

    // Takes ownership of a singly allocated object; null leaves the pointer empty.
    T* Attach(T* object) {
        static_assert(sizeof(T) > 0, "AUTO::CSmartPtr takes objects of complete types only");
        Release();
        if (object) m_shared.reset(object);
        return object;
    }

    // Replaces the reference with a new default-constructed object (array form).
    T* CreateNew() {
        static_assert(sizeof(T) > 0, "AUTO::CSmartPtr takes objects of complete types only");
        Release();
        T* object = new T[1]();
        m_shared.reset(object, std::default_delete<T[]>());
        return object;
    }

    void Release() { m_shared.reset(); }

    T* Get() const { return m_shared.get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool IsEmpty() const { return m_shared == nullptr; }
    explicit operator bool() const { return m_shared != nullptr; }
    int32_t UseCount() const { return static_cast<int32_t>(m_shared.use_count()); }
    // Every object is held alone (an array form holds one element).
    int32_t ElementCount() const { return m_shared ? 1 : 0; }

    friend bool operator==(const CSmartPtr& a, const CSmartPtr& b) { return a.Get() == b.Get(); }

private:
    std::shared_ptr<T> m_shared;
};

}  // namespace AUTO
