#pragma once
// Pronounceable random names made of pieces from a dictionary ("names.dic"):
// one piece from each chosen level, joined in level order. The first and last
// levels are always used, each one between them half of the time. Not
// thread-safe: one generator serves one thread at a time.
#include <string>
#include <vector>

#include "platform/Rand250.h"

namespace VORLAX_KERNEL {

class CBredoGenerator : public rand250 {
public:
    // More levels than this in a dictionary header are not taken.
    static constexpr unsigned kMaxLevels = 64;

    // Seeded from the clock; an empty dictionary.
    CBredoGenerator();
    explicit CBredoGenerator(uint32_t seed);
    virtual ~CBredoGenerator() = default;

    // Replaces the dictionary with the file's; a file that cannot be read gives an empty one.
    void Load(const std::string& path);
    // The same from a text (the file's content).
    void LoadText(const std::string& text);
    // One name; "" when the dictionary gives nothing.
    std::string Generate();

    struct Entry {
        std::string key;
        std::vector<std::string> pieces;
    };
    const std::vector<std::vector<Entry>>& Levels() const { return m_levels; }

private:
    std::vector<std::vector<Entry>> m_levels;
};

}  // namespace VORLAX_KERNEL
