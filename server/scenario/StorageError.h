#pragma once
// A failure of the XML storage's document layer (a missing node or attribute,
// a failed save). Kept apart from CScenarioException: the scenario loader lets
// it through and the server host reports it by its code.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace SCENARIO {

class CStorageError : public std::runtime_error {
public:
    static constexpr uint32_t kPointer = 0x80004003;  // no node or attribute to work on
    static constexpr uint32_t kOutOfMemory = 0x8007000E;
    static constexpr uint32_t kFail = 0x80004005;  // the document could not be written

    CStorageError(uint32_t code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    uint32_t Code() const { return m_code; }

private:
    uint32_t m_code;
};

}  // namespace SCENARIO
