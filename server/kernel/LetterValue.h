#pragma once
// A letter table entry of the schedule and mail code: a character that occurs
// in `text` stands for `value`; any other character stands for itself.
#include <cstdint>
#include <string>

namespace VORLAX_KERNEL {

struct LetterValue {
    std::string text;
    int32_t value = 0;

    int32_t Lookup(char c) const {
        return text.find(c) != std::string::npos ? value : static_cast<int32_t>(static_cast<unsigned char>(c));
    }
};

}  // namespace VORLAX_KERNEL
