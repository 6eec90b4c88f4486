#include "client/turndata/GameDBNameIndex.h"

#include <algorithm>
#include <cstring>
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

// Four units of a byte each, read as one little-endian number, as four bytes.
uint64_t NarrowFour(uint64_t units) {
    return (units & 0xFF) | (units >> 8 & 0xFF00) | (units >> 16 & 0xFF0000) | (units >> 24 & 0xFF000000);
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
        if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
            if (n >= 4) {
                // The first and the last four units, each a byte: read four at a time.
                uint64_t first, last;
                std::memcpy(&first, name.data(), 8);
                std::memcpy(&last, name.data() + n - 4, 8);
                if ((first | last) & 0xFF00FF00FF00FF00ull) return false;
                packed = NarrowFour(first) | NarrowFour(last) << 32;
                return true;
            }
        }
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
uint32_t CGameDBNameIndex::HashLong(std::basic_string_view<Char> name) {
    // Eight units at a time, each a byte (an ASCII byte is the unit it
    // widens to, so a report's word hashes as its widened text); a name with
    // a unit above 0xFF, which no word of bytes is, goes on unit by unit.
    auto mix = [](uint64_t h, uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    };
    uint64_t h = name.size();
    const size_t n = name.size();
    size_t i = 0;
    for (; i < n; i += 8) {
        const size_t k = std::min<size_t>(8, n - i);
        uint64_t v = 0;
        if constexpr (std::is_same_v<Char, char>) {
            std::memcpy(&v, name.data() + i, k);
            if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) v = __builtin_bswap64(v) >> (8 * (8 - k));
        } else if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && k == 8) {
            uint64_t low, high;
            std::memcpy(&low, name.data() + i, 8);
            std::memcpy(&high, name.data() + i + 4, 8);
            if ((low | high) & 0xFF00FF00FF00FF00ull) break;
            v = NarrowFour(low) | NarrowFour(high) << 32;
        } else {
            uint64_t wide = 0;
            for (size_t j = 0; j < k; ++j) {
                const uint64_t unit = UnitAt(name, i + j);
                wide |= unit;
                v |= unit << (8 * j);
            }
            if (wide > 0xFF) break;
        }
        h = mix(h, v);
    }
    if constexpr (!std::is_same_v<Char, char>) {
        // The rest of a name of wider units: its own hashes, apart from the byte names'.
        if (i < n)
            for (h = mix(h, ~uint64_t(0)); i < n; ++i) h = mix(h, UnitAt(name, i));
    }
    h ^= h >> 32;
    // 0 marks a free slot, so it is never a hash; the high bit marks packed names.
    const uint32_t folded = uint32_t(h) & ~kPackedHash;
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

void CGameDBNameIndex::Grow() { Rehash(m_Slots.empty() ? 64 : m_Slots.size() * 2); }

void CGameDBNameIndex::Rehash(size_t slotCount) {
    std::vector<S_SLOT> old;
    std::vector<uint64_t> oldPacked;
    old.swap(m_Slots);
    oldPacked.swap(m_Packed);
    m_Slots.resize(slotCount);
    m_Packed.resize(slotCount);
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

void CGameDBNameIndex::Reserve(size_t count) {
    size_t wanted = m_Slots.empty() ? 64 : m_Slots.size();
    while (count * 3 > wanted * 2) wanted *= 2;
    // Straight to the size wanted: doubling a step at a time would place every
    // name again at each step.
    if (m_Slots.size() < wanted) Rehash(wanted);
}

size_t CGameDBNameIndex::Place(std::u16string_view name, bool& added) {
    // At most two thirds full: probes stay short, and mostly within one cache line.
    if ((m_Count + 1) * 3 > m_Slots.size() * 2) Grow();
    uint64_t packed = 0;
    const bool isShort = Pack(name, packed);
    const uint32_t hash = isShort ? HashPacked(packed, name.size()) : HashLong(name);
    const size_t at = Locate(name, hash, isShort ? &packed : nullptr);
    S_SLOT& s = m_Slots[at];
    added = s.hash == 0;
    if (added) {
        m_Packed[at] = isShort ? packed : 0;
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
    return at;
}

S_STORAGELINK& CGameDBNameIndex::operator[](std::u16string_view name) {
    bool added = false;
    return m_Slots[Place(name, added)].link;
}

bool CGameDBNameIndex::TryAdd(std::u16string_view name, const S_STORAGELINK& link) {
    bool added = false;
    const size_t at = Place(name, added);
    if (added) m_Slots[at].link = link;
    return added;
}

const S_STORAGELINK* CGameDBNameIndex::Find(std::u16string_view name) const {
    if (m_Slots.empty()) return nullptr;
    uint64_t packed = 0;
    const bool isShort = Pack(name, packed);
    const S_SLOT& s = m_Slots[isShort ? Locate(name, HashPacked(packed, name.size()), &packed)
                                      : Locate(name, HashLong(name), nullptr)];
    return s.hash == 0 ? nullptr : &s.link;
}

const S_STORAGELINK* CGameDBNameIndex::FindAscii(std::string_view name) const {
    if (m_Slots.empty()) return nullptr;
    // A report's planet words are mostly short: hashed and compared as one number.
    uint64_t packed = 0;
    const bool isShort = Pack(name, packed);
    const S_SLOT& s = m_Slots[isShort ? Locate(name, HashPacked(packed, name.size()), &packed)
                                      : Locate(name, HashLong(name), nullptr)];
    return s.hash == 0 ? nullptr : &s.link;
}

void CGameDBNumberIndex::clear() {
    m_Flat.clear();
    m_Other.clear();
    m_Count = 0;
}

void CGameDBNumberIndex::Reserve(size_t count) {
    if (count >= m_Flat.size() && count < (size_t(1) << 24)) m_Flat.resize(count + 1);
}

bool CGameDBNumberIndex::Flat(int32_t number) {
    if (number < 0) return false;
    const size_t at = size_t(number);
    if (at < m_Flat.size()) return true;
    // Numbers go up to about the count of planets: a table twice that long
    // (and some) holds them all, while a stray large number goes to the map.
    const size_t bound = 2 * m_Count + 1024;
    if (at >= bound) return false;
    m_Flat.resize(std::min(bound, std::max(at + 1, m_Flat.size() * 2)));
    return true;
}

void CGameDBNumberIndex::Set(int32_t number, const S_STORAGELINK& link) {
    if (!link.IsNone() && Flat(number)) {
        S_STORAGELINK& slot = m_Flat[size_t(number)];
        if (slot.IsNone() && (m_Other.empty() || m_Other.erase(number) == 0)) ++m_Count;
        slot = link;
        return;
    }
    // A link that is none, or a number the table does not take: the map's.
    if (number >= 0 && size_t(number) < m_Flat.size() && !m_Flat[size_t(number)].IsNone()) {
        m_Flat[size_t(number)] = S_STORAGELINK();
        --m_Count;
    }
    if (m_Other.insert_or_assign(number, link).second) ++m_Count;
}

bool CGameDBNumberIndex::TryAdd(int32_t number, const S_STORAGELINK& link) {
    // A report's planets are added one after another, each number new and
    // within the table: that case is settled by its slot alone.
    if (number >= 0 && size_t(number) < m_Flat.size() && !link.IsNone()) {
        S_STORAGELINK& slot = m_Flat[size_t(number)];
        if (!slot.IsNone()) return false;
        if (!m_Other.empty() && m_Other.count(number)) return false;
        slot = link;
        ++m_Count;
        return true;
    }
    if (Find(number)) return false;
    Set(number, link);
    return true;
}

const S_STORAGELINK* CGameDBNumberIndex::Find(int32_t number) const {
    if (number >= 0 && size_t(number) < m_Flat.size() && !m_Flat[size_t(number)].IsNone())
        return &m_Flat[size_t(number)];
    if (m_Other.empty()) return nullptr;
    const auto it = m_Other.find(number);
    return it == m_Other.end() ? nullptr : &it->second;
}
