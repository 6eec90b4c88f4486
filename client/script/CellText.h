#pragma once
// CCellText: the display text of a table cell, in 12 bytes. A table holds
// hundreds of thousands of cells and a filter walks them all, so the cell
// must stay small: a text of up to kInline units lives in the holder itself
// (the common short names and numbers, compared without leaving the cell),
// a longer one in a buffer of its own on the heap. Once a buffer is taken it
// is kept, also when the text shrinks or is cleared: a refill that writes a
// reused cell's text again allocates nothing.
//
// It reads like a constant std::u16string (data, size, compare, ==, <=>) and
// converts to std::u16string_view and std::u16string. Each holder owns its
// buffer (a copy copies the units), so cells that different threads read
// share nothing. Its 4 bytes of tail padding are free for the fields of the
// cell that holds it ([[no_unique_address]]): nothing here writes them.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CCellText {
public:
    // Units kept in the holder itself.
    static constexpr size_t kInline = 4;

    CCellText() noexcept : m_heap(nullptr), m_size(0) {}
    explicit CCellText(std::u16string_view text) : m_heap(nullptr), m_size(0) { assign(text.data(), text.size()); }
    CCellText(const CCellText& other) : m_heap(nullptr), m_size(0) { assign(other.data(), other.size()); }
    CCellText(CCellText&& other) noexcept : m_heap(other.m_heap), m_size(other.m_size) {
        other.m_heap = nullptr;
        other.m_size = 0;
    }
    CCellText& operator=(const CCellText& other) {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    CCellText& operator=(CCellText&& other) noexcept;
    CCellText& operator=(std::u16string_view text) {
        assign(text.data(), text.size());
        return *this;
    }
    ~CCellText() {
        if (OnHeap()) Release();
    }

    const char16_t* data() const noexcept { return OnHeap() ? m_heap : m_inline; }
    size_t size() const noexcept { return m_size & kSizeMask; }
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char16_t* begin() const noexcept { return data(); }
    const char16_t* end() const noexcept { return data() + size(); }
    char16_t operator[](size_t i) const noexcept { return data()[i]; }

    // Empties the text, keeping its buffer.
    void clear() noexcept { m_size &= kHeapBit; }
    // The text becomes count units from text, which may lie in this text.
    void assign(const char16_t* text, size_t count);

    std::u16string_view view() const noexcept { return {data(), size()}; }
    operator std::u16string_view() const noexcept { return view(); }
    std::u16string str() const { return std::u16string(data(), size()); }
    operator std::u16string() const { return str(); }

    int compare(std::u16string_view other) const noexcept { return view().compare(other); }
    friend bool operator==(const CCellText& a, const CCellText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const CCellText& a, std::u16string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const CCellText& a, const CCellText& b) noexcept {
        return a.view().compare(b.view()) <=> 0;
    }
    friend std::strong_ordering operator<=>(const CCellText& a, std::u16string_view b) noexcept {
        return a.view().compare(b) <=> 0;
    }

private:
    static constexpr uint32_t kHeapBit = 0x80000000u;
    static constexpr uint32_t kSizeMask = ~kHeapBit;

    bool OnHeap() const noexcept { return (m_size & kHeapBit) != 0; }
    // Units the text can hold without a new buffer.
    size_t Capacity() const noexcept;
    void Release() noexcept;

    union {
        char16_t* m_heap;  // the units of a heap buffer, its capacity before them
        char16_t m_inline[kInline];
    };
    uint32_t m_size;  // the length, and kHeapBit when the units are in m_heap
};
