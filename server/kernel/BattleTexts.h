#pragma once
// The plain texts of the turn's battle files as the battles wrote them, by
// file name, so that the turn's reports copy them without unpacking each file
// again for every race that fought there. A file whose text is not kept is
// read from the data folder as before; the files stay the record. Texts past
// a total of kMaxBytes are not kept. Used on the turn thread.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace VORLAX_KERNEL {

// A battle's text as it is written, line by line. It grows with realloc, which
// extends a block in place or moves a large one by remapping its pages: a
// string's growth copied every text of megabytes several times over, into
// freshly faulted pages each time.
class BattleText {
public:
    BattleText() = default;
    explicit BattleText(std::string_view text) { Append(text); }
    ~BattleText() { std::free(m_data); }
    BattleText(BattleText&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)),
          m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)) {}
    BattleText& operator=(BattleText&& other) noexcept {
        if (this != &other) {
            std::free(m_data);
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }
    BattleText(const BattleText&) = delete;
    BattleText& operator=(const BattleText&) = delete;

    void Append(std::string_view part) {
        if (part.empty()) return;
        if (part.size() > m_capacity - m_size) Grow(m_size + part.size());
        std::memcpy(m_data + m_size, part.data(), part.size());
        m_size += part.size();
    }
    std::string_view View() const { return {m_data, m_size}; }
    size_t size() const { return m_size; }

private:
    void Grow(size_t least) {
        size_t capacity = std::max<size_t>({least, 2 * m_capacity, 4096});
        void* grown = std::realloc(m_data, capacity);
        if (!grown) throw std::bad_alloc();
        m_data = static_cast<char*>(grown);
        m_capacity = capacity;
    }

    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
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
