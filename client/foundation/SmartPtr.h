#pragma once
// AUTO::CSmartPtr: the program's reference-counted owning pointer. Copies share
// one holder; the last release destroys the object in the form it was
// allocated (single or array), by a function chosen where it was handed over,
// where its class is whole: a copy released in code that only declares the
// class still runs its destructor. The count is atomic: holders are copied and
// released on different threads, not always under a container's lock.
// One pointer object itself is not to be used by two threads at once.
#include <atomic>
#include <cstdint>
#include <utility>

namespace AUTO {

template <typename T>
class CSmartPtr {
public:
    class CHolder {
    public:
        CHolder(T* object, bool isArray) : m_object(object), m_isArray(isArray), m_destroy(&Destroy) {}
        ~CHolder() { DestroyObject(); }
        CHolder(const CHolder&) = delete;
        CHolder& operator=(const CHolder&) = delete;

        void AddRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
        // True when this release dropped the last reference.
        bool ReleaseRef() { return m_count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
        void Delete() {
            DestroyObject();
            delete this;
        }
        int32_t Count() const { return m_count.load(std::memory_order_relaxed); }
        T* Object() const { return m_object; }
        int32_t ElementCount() const { return m_elements; }
        bool IsArray() const { return m_isArray != 0; }

    private:
        static void Destroy(T* object, bool isArray) {
            static_assert(sizeof(T) > 0, "AUTO::CSmartPtr takes objects of complete types only");
            if (isArray)
                delete[] object;
            else
                delete object;
        }
        void DestroyObject() {
            if (!m_object) return;
            m_destroy(m_object, m_isArray != 0);
            m_object = nullptr;
        }
        std::atomic<int32_t> m_count{1};
        T* m_object;
        int32_t m_elements = 1;
        uint8_t m_isArray;
        void (*m_destroy)(T*, bool);
    };

    CSmartPtr() = default;
    CSmartPtr(const CSmartPtr& other) : m_holder(other.m_holder) {
        if (m_holder) m_holder->AddRef();
    }
    CSmartPtr(CSmartPtr&& other) noexcept : m_holder(std::exchange(other.m_holder, nullptr)) {}
    CSmartPtr& operator=(const CSmartPtr& other) {
        if (m_holder != other.m_holder) {
            CHolder* h = other.m_holder;
            if (h) h->AddRef();
            Release();
            m_holder = h;
        }
        return *this;
    }
    CSmartPtr& operator=(CSmartPtr&& other) noexcept {
        if (this != &other) {
            Release();
            m_holder = std::exchange(other.m_holder, nullptr);
        }
        return *this;
    }
    ~CSmartPtr() { Release(); }

    // Takes ownership of a singly allocated object; null leaves the pointer empty.
    T* Attach(T* object) {
        Release();
        if (object) m_holder = new CHolder(object, false);
        return object;
    }

    // Replaces the reference with a new default-constructed object (array form).
    T* CreateNew() {
        Release();
        T* object = new T[1]();
        m_holder = new CHolder(object, true);
        return object;
    }

    void Release() {
        CHolder* h = std::exchange(m_holder, nullptr);
        if (h && h->ReleaseRef()) h->Delete();
    }

    T* Get() const { return m_holder ? m_holder->Object() : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool IsEmpty() const { return m_holder == nullptr; }
    explicit operator bool() const { return m_holder != nullptr; }
    int32_t UseCount() const { return m_holder ? m_holder->Count() : 0; }
    int32_t ElementCount() const { return m_holder ? m_holder->ElementCount() : 0; }

    friend bool operator==(const CSmartPtr& a, const CSmartPtr& b) { return a.Get() == b.Get(); }

private:
    CHolder* m_holder = nullptr;
};

}  // namespace AUTO
