/*
 * Allocates, fills and frees the heap buffers behind the longer cell texts, while short ones stay
 * in the holder. The top bit of m_size alone tells which union member is live, so both fields
 * change together. Release does not test that bit; its callers check OnHeap first.
 */
#include "client/script/CellText.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// A heap buffer: its capacity in units, then the units (kept 8-aligned).
constexpr size_t kHeader = 8;

char16_t* NewBuffer(size_t capacity) {
    char* block = static_cast<char*>(::operator new(kHeader + capacity * sizeof(char16_t)));
    const uint32_t units = uint32_t(capacity);
    std::memcpy(block, &units, sizeof units);
    return reinterpret_cast<char16_t*>(block + kHeader);
}

void FreeBuffer(char16_t* units) noexcept { ::operator delete(reinterpret_cast<char*>(units) - kHeader); }

}  // namespace

size_t CCellText::Capacity() const noexcept {
    if (!OnHeap()) return kInline;
    uint32_t units;
    std::memcpy(&units, reinterpret_cast<const char*>(m_heap) - kHeader, sizeof units);
    return units;
}

void CCellText::Release() noexcept { FreeBuffer(m_heap); }

CCellText& CCellText::operator=(CCellText&& other) noexcept {
    if (this == &other) return *this;
    if (OnHeap()) Release();
    // On a 64-bit build the pointer spans the whole union, so this copies four inline units as
    // well as a buffer's address.
    m_heap = other.m_heap;
    m_size = other.m_size;
    other.m_heap = nullptr;
    other.m_size = 0;
    return *this;
}

void CCellText::assign(const char16_t* text, size_t count) {
    if (count > kSizeMask) throw std::length_error("cell text too long");
    if (count <= Capacity()) {
        // memmove: the units may be this text's own.
        if (count) std::memmove(const_cast<char16_t*>(data()), text, count * sizeof(char16_t));
        m_size = (m_size & kHeapBit) | uint32_t(count);
        return;
    }
    // Whole multiples of 4 units: the heap hands out 16-byte steps anyway.
    const size_t capacity = (count + 3) & ~size_t(3);
    // The old buffer goes only after the copy: text may lie in it, and a throwing allocation
    // leaves the old text whole. Five units get a capacity of 8.
    char16_t* units = NewBuffer(capacity);
    std::memcpy(units, text, count * sizeof(char16_t));
    if (OnHeap()) Release();
    m_heap = units;
    m_size = kHeapBit | uint32_t(count);
}
