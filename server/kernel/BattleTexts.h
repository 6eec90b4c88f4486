#pragma once
// The plain texts of the turn's battle files as the battles wrote them, by
// file name, so that the turn's reports copy them without unpacking each file
// again for every race that fought there. A file whose text is not kept is
// read from the data folder as before; the files stay the record. Texts past
// a total of kMaxBytes are not kept. Used on the turn thread.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/Memory.h"

namespace VORLAX_KERNEL {

// A battle's text as it is written, line by line. It grows like a vector,
// and a text that passes kLargeFrom (a large battle's, which reaches
// megabytes) moves at once into memory mapped in 2 MiB pages, kept for the
// next texts when it is freed (Memory::CLargeBuffer): a fresh page costs a
// fault at its first store, tens of microseconds on some virtual machines,
// and a turn's large battles wrote tens of megabytes of protocol into fresh
// 4 KiB pages.
class BattleText {
public:
    static constexpr size_t kLargeFrom = size_t(64) << 10;

    BattleText() = default;
    explicit BattleText(std::string_view text) { Append(text); }
    BattleText(BattleText&& other) noexcept
        : m_buffer(std::move(other.m_buffer)), m_size(std::exchange(other.m_size, 0)) {}
    BattleText& operator=(BattleText&& other) noexcept {
        if (this != &other) {
            m_buffer = std::move(other.m_buffer);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    BattleText(const BattleText&) = delete;
    BattleText& operator=(const BattleText&) = delete;

    void Append(std::string_view part) {
        if (part.empty()) return;
        if (part.size() > m_buffer.Capacity() - m_size) Grow(m_size + part.size());
        std::memcpy(Data() + m_size, part.data(), part.size());
        m_size += part.size();
    }
    std::string_view View() const { return {Data(), m_size}; }
    size_t size() const { return m_size; }

private:
    char* Data() const { return static_cast<char*>(m_buffer.Data()); }
    void Grow(size_t least) {
        size_t capacity = std::max<size_t>({least, 2 * m_buffer.Capacity(), 4096});
        if (capacity > kLargeFrom) capacity = std::max(capacity, Memory::CLargeBuffer::kMappedFrom);
        m_buffer.Reserve(capacity);
    }

    Memory::CLargeBuffer m_buffer;
    size_t m_size = 0;
};

class BattleTexts {
public:
    static constexpr size_t kMaxBytes = size_t(256) << 20;

    void Keep(const std::string& fileName, std::shared_ptr<const BattleText> text) {
        if (!text) return;
        auto it = m_texts.find(fileName);
        if (it != m_texts.end()) {
            m_bytes -= it->second->size();
            m_texts.erase(it);
        }
        if (m_bytes + text->size() > kMaxBytes) return;
        m_bytes += text->size();
        m_texts.emplace(fileName, std::move(text));
    }
    // The text kept under the name; null when there is none.
    const BattleText* Find(const std::string& fileName) const {
        auto it = m_texts.find(fileName);
        return it == m_texts.end() ? nullptr : it->second.get();
    }
    void Clear() {
        m_texts.clear();
        m_bytes = 0;
    }

private:
    std::unordered_map<std::string, std::shared_ptr<const BattleText>> m_texts;
    size_t m_bytes = 0;
};

}  // namespace VORLAX_KERNEL
