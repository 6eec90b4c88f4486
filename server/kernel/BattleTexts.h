#pragma once
// The plain texts of the turn's battle files as the battles wrote them, by
// file name, so that the turn's reports copy them without unpacking each file
// again for every race that fought there. A file whose text is not kept is
// read from the data folder as before; the files stay the record. Texts past
// a total of kMaxBytes are not kept. Used on the turn thread.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace VORLAX_KERNEL {

class BattleTexts {
public:
    static constexpr size_t kMaxBytes = size_t(256) << 20;

    void Keep(const std::string& fileName, std::shared_ptr<const std::string> text) {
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
    const std::string* Find(const std::string& fileName) const {
        auto it = m_texts.find(fileName);
        return it == m_texts.end() ? nullptr : it->second.get();
    }
    void Clear() {
        m_texts.clear();
        m_bytes = 0;
    }

private:
    std::unordered_map<std::string, std::shared_ptr<const std::string>> m_texts;
    size_t m_bytes = 0;
};

}  // namespace VORLAX_KERNEL
