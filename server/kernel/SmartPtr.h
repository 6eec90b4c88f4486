#pragma once
// Reference-counted owning pointer of the server kernel. Copies share one
// object; the last copy released destroys it. The count is the only state
// shared between threads: it changes by atomic increment/decrement. A SmartPtr
// variable itself is not thread-safe (copy a shared one only under its lock).
#include <atomic>
#include <cstdint>
#include <new>

namespace VORLAX_KERNEL {

template <class T>
class SmartPtr {
public:
    // The object with its count behind it; created with the count 1.
    class ObjectWrp : public T {
    public:
        ObjectWrp() : T(), m_refs(1) {}
        void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
        // True when this call dropped the last reference.
        bool DropRef() { return m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1; }
        int32_t RefCount() const { return m_refs.load(std::memory_order_acquire); }

    private:
        std::atomic<int32_t> m_refs;
    };

    SmartPtr() = default;
    SmartPtr(const SmartPtr& other) : m_wrp(other.m_wrp) {
        if (m_wrp) m_wrp->AddRef();
    }
    // Takes the other's reference first, so assigning a pointer to the same
    // object never lets the count pass through 0.
    SmartPtr& operator=(const SmartPtr& other) {
        ObjectWrp* taken = other.m_wrp;
        if (taken) taken->AddRef();
        Release();
        m_wrp = taken;
        return *this;
    }
    ~SmartPtr() { Release(); }

    void Release() {
        if (m_wrp && m_wrp->DropRef()) delete m_wrp;
        m_wrp = nullptr;
    }

    // The object, null when empty. Valid only while this copy is held.
    T* Get() const { return m_wrp; }
    T* operator->() const { return m_wrp; }
    bool IsValid() const { return m_wrp != nullptr; }

    // Replaces the held object by a new default-constructed one (count 1).
    // Returns null and stays empty when no memory is available.
    T* Create() {
        Release();
        m_wrp = new (std::nothrow) ObjectWrp();
        return m_wrp;
    }

    // Count of the held object, 0 when empty (for diagnostics and tests).
    int32_t UseCount() const { return m_wrp ? m_wrp->RefCount() : 0; }

private:
    ObjectWrp* m_wrp = nullptr;
};

}  // namespace VORLAX_KERNEL
