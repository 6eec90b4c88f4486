/*
 * Builds random names from a dictionary of levels, where a level is a list of entries with a key
 * and some pieces. LoadText turns the text into m_levels, and Generate walks the levels in order,
 * drawing from the inherited random source.
 */
#include "server/manager/BredoGenerator.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace VORLAX_KERNEL {

CBredoGenerator::CBredoGenerator() : rand250(rand250::ClockSeed()) {}

CBredoGenerator::CBredoGenerator(uint32_t seed) : rand250(seed) {}

void CBredoGenerator::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    LoadText(in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string());
}

void CBredoGenerator::LoadText(const std::string& text) {
    m_levels.clear();
    std::istringstream words(text);
    Entry* current = nullptr;
    for (std::string w; words >> w;) {
        if (w.size() > 2 && w.front() == '[' && w.back() == ']') {
            current = nullptr;
            const std::string inner = w.substr(1, w.size() - 2);
            unsigned n = 0;
            size_t i = 0;
            // Stopping once n passes the limit keeps it from overflowing: "[999999]" stops at 99
            // and is refused. "[12ab]" gives level 12 with the key "ab".
            while (i < inner.size() && inner[i] >= '0' && inner[i] <= '9' && n <= kMaxLevels)
                n = n * 10 + static_cast<unsigned>(inner[i++] - '0');
            // The words after a refused header are dropped, because current is still null.
            if (n == 0 || n > kMaxLevels) continue;
            if (n > m_levels.size()) m_levels.resize(n);
            m_levels[n - 1].push_back({inner.substr(i), {}});
            // Taken after push_back, which may move the level's entries.
            current = &m_levels[n - 1].back();
        } else if (current) {
            current->pieces.push_back(w);
        }
    }
}

std::string CBredoGenerator::Generate() {
    std::string name;
    std::string keys;
    const size_t count = m_levels.size();
    for (size_t c = 1; c <= count; ++c) {
        const std::vector<Entry>& level = m_levels[c - 1];
        if (c > 1 && c < count && NextBelow(2) != 0) continue;
        // Entries without pieces leave nothing to draw: a level made only of them is passed over.
        bool any = false;
        for (const Entry& e : level) any = any || !e.pieces.empty();
        if (!any) continue;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const Entry& e = level[NextBelow(static_cast<uint32_t>(level.size()))];
            // The joined keys may not hold "ccc", even across a seam: "vcc" followed by "cv" is
            // refused. After 100 refused draws the level adds nothing.
            if (e.pieces.empty() || (keys + e.key).find("ccc") != std::string::npos) continue;
            name += e.pieces[NextBelow(static_cast<uint32_t>(e.pieces.size()))];
            keys += e.key;
            break;
        }
    }
    return name;
}

}  // namespace VORLAX_KERNEL
