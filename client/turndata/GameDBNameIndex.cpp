#include "client/turndata/GameDBNameIndex.h"

#include <type_traits>

#include "client/foundation/PackedText.h"

void CGameDBNameIndex::clear() {
    m_Slots.clear();
    m_Packed.clear();
    m_Pool.clear();
    m_Count = 0;
}

namespace {

// The unit i of a name as a byte's value (a unit above 0xFF keeps its value).
template <typename Char>
uint64_t UnitAt(std::basic_string_view<Char> name, size_t i) {
    return uint64_t(std::make_unsigned_t<Char>(name[i]));
}

}  // namespace

template <typename Char>
bool CGameDBNameIndex::Pack(std::basic_string_view<Char> name, uint64_t& packed) {
    const size_t n = name.size();
    if (n == 0 || n > kPackedUnits) return false;
    if constexpr (std::is_same_v<Char, char>) {
        packed = packedtext::PackUpTo8(name.data(), n);
        return true;
    } else {
        // The picks packedtext::PackUpTo8 makes, of units that must each fit a byte.
        uint64_t units[8];
        uint64_t wide = 0;
        const size_t at[8] = {0, 1, 2, 3, n - 4, n - 3, n - 2, n - 1};
        if (n >= 4) {
            for (size_t k = 0; k < 8; ++k) wide |= units[k] = UnitAt(name, at[k]);
        } else {
            units[0] = UnitAt(name, 0);
            units[1] = UnitAt(name, n / 2);
            units[2] = UnitAt(name, n - 1);
            wide = units[0] | units[1] | units[2];
            for (size_t k = 3; k < 8; ++k) units[k] = 0;
        }
        if (wide > 0xFF) return false;  // a unit no byte of a report's word widens to
        packed = 0;
        for (size_t k = 0; k < 8; ++k) packed |= units[k] << (8 * k);
        return true;
    }
}

uint32_t CGameDBNameIndex::HashPacked(uint64_t packed, size_t size) {
    // A short name whose units fit bytes: its packed units (a report's ASCII
    // word packs as its widened text does), mixed at once.
    uint64_t h = (packed ^ (uint64_t(size) << 59)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    // The high bit tells packed names from the others: equal hashes are of the same kind.
    return uint32_t(h) | kPackedHash;
}

template <typename Char>
uint32_t CGameDBNameIndex::Hash(std::basic_string_view<Char> name) {
    uint64_t packed = 0;
    if (Pack(name, packed)) return HashPacked(packed, name.size());
    // FNV-1a over the code units (an ASCII byte is the unit it widens to),
    // folded to 31 bits; 0 marks a free slot, so it is never a hash.
    uint64_t h = 14695981039346656037ull;
    for (Char c : name) {
        h ^= uint64_t(std::make_unsigned_t<Char>(c));
        h *= 1099511628211ull;
    }
    h ^= h >> 29;
    const uint32_t folded = uint32_t(h ^ (h >> 32)) & ~kPackedHash;
    return folded ? folded : 1;
}

size_t CGameDBNameIndex::LengthOf(const S_SLOT& slot) const {
    if (slot.length != kLongName) return slot.length;
    const char16_t* units = m_Pool.data() + slot.offset - 2;
    return size_t(units[0]) | size_t(units[1]) << 16;
}

// The slot holding the name, or the free slot where it would go.
template <typename Char>
size_t CGameDBNameIndex::Locate(std::basic_string_view<Char> name, uint32_t hash, const uint64_t* packed) const {
    const size_t mask = m_Slots.size() - 1;
    const uint16_t shortLength = name.size() < kLongName ? uint16_t(name.size()) : kLongName;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const S_SLOT& s = m_Slots[i];
        if (s.hash == 0) return i;
        if (s.hash != hash || s.length != shortLength || (shortLength == kLongName && LengthOf(s) != name.size()))
            continue;
        if (packed) {
            // The same hash: the stored name packed too, and is the query when its number is.
            if (m_Packed[i] == *packed) return i;
            continue;
        }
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
    std::vector<uint64_t> oldPacked;
    old.swap(m_Slots);
    oldPacked.swap(m_Packed);
    m_Slots.resize(old.empty() ? 64 : old.size() * 2);
    m_Packed.resize(m_Slots.size());
    const size_t mask = m_Slots.size() - 1;
    for (size_t k = 0; k < old.size(); ++k) {
        const S_SLOT& s = old[k];
        if (s.hash == 0) continue;
        size_t i = size_t(s.hash) & mask;
        while (m_Slots[i].hash != 0) i = (i + 1) & mask;
        m_Slots[i] = s;
        m_Packed[i] = oldPacked[k];
    }
}

S_STORAGELINK& CGameDBNameIndex::operator[](std::u16string_view name) {
    // At most two thirds full: probes stay short, and mostly within one cache line.
    if ((m_Count + 1) * 3 > m_Slots.size() * 2) Grow();
    const uint32_t hash = Hash(name);
    const size_t at = Locate(name, hash, nullptr);
    S_SLOT& s = m_Slots[at];
    if (s.hash == 0) {
        uint64_t packed = 0;
        m_Packed[at] = Pack(name, packed) ? packed : 0;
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
    const S_SLOT& s = m_Slots[Locate(name, Hash(name), nullptr)];
    return s.hash == 0 ? nullptr : &s.link;
}

const S_STORAGELINK* CGameDBNameIndex::FindAscii(std::string_view name) const {
    if (m_Slots.empty()) return nullptr;
    // A report's planet words are mostly short: hashed and compared as one number.
    uint64_t packed = 0;
    const bool isShort = Pack(name, packed);
    const S_SLOT& s =
        m_Slots[isShort ? Locate(name, HashPacked(packed, name.size()), &packed) : Locate(name, Hash(name), nullptr)];
    return s.hash == 0 ? nullptr : &s.link;
}
