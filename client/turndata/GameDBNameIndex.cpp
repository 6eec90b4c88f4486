#include "client/turndata/GameDBNameIndex.h"

#include <type_traits>

void CGameDBNameIndex::clear() {
    m_Slots.clear();
    m_Pool.clear();
    m_Count = 0;
}

template <typename Char>
uint32_t CGameDBNameIndex::Hash(std::basic_string_view<Char> name) {
    // FNV-1a over the code units (an ASCII byte is the unit it widens to),
    // folded to 32 bits; 0 marks a free slot, so it is never a hash.
    uint64_t h = 14695981039346656037ull;
    for (Char c : name) {
        h ^= uint64_t(std::make_unsigned_t<Char>(c));
        h *= 1099511628211ull;
    }
    h ^= h >> 29;
    const uint32_t folded = uint32_t(h ^ (h >> 32));
    return folded ? folded : 1;
}

size_t CGameDBNameIndex::LengthOf(const S_SLOT& slot) const {
    if (slot.length != kLongName) return slot.length;
    const char16_t* units = m_Pool.data() + slot.offset - 2;
    return size_t(units[0]) | size_t(units[1]) << 16;
}

// The slot holding the name, or the free slot where it would go.
template <typename Char>
size_t CGameDBNameIndex::Locate(std::basic_string_view<Char> name, uint32_t hash) const {
    const size_t mask = m_Slots.size() - 1;
    const uint16_t shortLength = name.size() < kLongName ? uint16_t(name.size()) : kLongName;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const S_SLOT& s = m_Slots[i];
        if (s.hash == 0) return i;
        if (s.hash != hash || s.length != shortLength || (shortLength == kLongName && LengthOf(s) != name.size()))
            continue;
        const char16_t* stored = m_Pool.data() + s.offset;
        if constexpr (std::is_same_v<Char, char16_t>) {
            if (std::u16string_view(stored, name.size()) == name) return i;
        } else {
            size_t k = 0;
            while (k < name.size() && stored[k] == char16_t(static_cast<unsigned char>(name[k]))) ++k;
            if (k == name.size()) return i;
        }
    }
}

void CGameDBNameIndex::Grow() {
    std::vector<S_SLOT> old;
    old.swap(m_Slots);
    m_Slots.resize(old.empty() ? 64 : old.size() * 2);
    const size_t mask = m_Slots.size() - 1;
    for (const S_SLOT& s : old) {
        if (s.hash == 0) continue;
        size_t i = size_t(s.hash) & mask;
        while (m_Slots[i].hash != 0) i = (i + 1) & mask;
        m_Slots[i] = s;
    }
}

S_STORAGELINK& CGameDBNameIndex::operator[](std::u16string_view name) {
    // At most two thirds full: probes stay short, and mostly within one cache line.
    if ((m_Count + 1) * 3 > m_Slots.size() * 2) Grow();
    const uint32_t hash = Hash(name);
    S_SLOT& s = m_Slots[Locate(name, hash)];
    if (s.hash == 0) {
        if (name.size() >= kLongName) {
            m_Pool.push_back(char16_t(name.size() & 0xFFFF));
            m_Pool.push_back(char16_t(name.size() >> 16));
        }
        s.hash = hash;
        s.offset = uint32_t(m_Pool.size());
        s.length = name.size() < kLongName ? uint16_t(name.size()) : kLongName;
        s.link = S_STORAGELINK();
        m_Pool.append(name);
        ++m_Count;
    }
    return s.link;
}

const S_STORAGELINK* CGameDBNameIndex::Find(std::u16string_view name) const {
    if (m_Slots.empty()) return nullptr;
    const S_SLOT& s = m_Slots[Locate(name, Hash(name))];
    return s.hash == 0 ? nullptr : &s.link;
}

const S_STORAGELINK* CGameDBNameIndex::FindAscii(std::string_view name) const {
    if (m_Slots.empty()) return nullptr;
    const S_SLOT& s = m_Slots[Locate(name, Hash(name))];
    return s.hash == 0 ? nullptr : &s.link;
}
