#pragma once
// Locked value types: a value and the critical section that guards it, entered
// through the scope guard CObjectLock. Get() copies the value under the lock.
#include <QString>
#include <map>
#include <vector>

#include "platform/CriticalSection.h"

template <typename T>
class CObjectLock {
public:
    explicit CObjectLock(T* object) : m_object(object) { m_object->m_cs.Lock(); }
    ~CObjectLock() { m_object->m_cs.Unlock(); }
    CObjectLock(const CObjectLock&) = delete;
    CObjectLock& operator=(const CObjectLock&) = delete;

private:
    T* m_object;
};

template <typename V>
class CLockedValue {
public:
    V Get() const {
        CSingleLock lock(m_cs);
        return m_value;
    }
    void Set(const V& v) {
        CSingleLock lock(m_cs);
        m_value = v;
    }
    // The value itself: only under a CObjectLock of this object.
    V& Value() { return m_value; }
    const V& Value() const { return m_value; }

    mutable CCriticalSection m_cs;

protected:
    V m_value{};
};

template <typename K, typename V, typename C = std::less<K>>
class CLockedMap : public CLockedValue<std::map<K, V, C>> {};

template <typename E>
class CLockedVector : public CLockedValue<std::vector<E>> {};

class CSyncString : public CLockedValue<QString> {};
