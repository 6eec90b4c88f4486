#pragma once
// Reference-counted owning pointer of the server kernel, a thin face over
// std::shared_ptr so the suite has one shared ownership underneath. Copies
// share one object; the last copy released destroys it. The count is the only
// state shared between threads. A SmartPtr variable itself is not thread-safe
// (copy a shared one only under its lock).
#include <cstdint>
#include <memory>
#include <new>

namespace VORLAX_KERNEL {

template <class T>
class SmartPtr {
public:
    SmartPtr() = default;
    // Assigning a pointer to the same object never lets the count pass through 0:
    // shared_ptr takes the other's reference before it drops its own.
    SmartPtr(const SmartPtr&) = default;
    SmartPtr& operator=(const SmartPtr&) = default;
    ~SmartPtr() = default;

    void Release() { m_shared.reset(); }

    // The object, null when empty. Valid only while this copy is held.
    T* Get() const { return m_shared.get(); }
    T* operator->() const { return m_shared.get(); }
    bool IsValid() const { return m_shared != nullptr; }

    // Replaces the held object by a new default-constructed one (count 1).
    // Returns null and stays empty when no memory is available.
    T* Create() {
        Release();
        try {
            m_shared = std::make_shared<T>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return m_shared.get();
    }

    // Count of the held object, 0 when empty (for diagnostics and tests).
    int32_t UseCount() const { return static_cast<int32_t>(m_shared.use_count()); }

private:
    std::shared_ptr<T> m_shared;
};

}  // namespace VORLAX_KERNEL
