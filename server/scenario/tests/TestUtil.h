#pragma once
// Helpers shared by the scenario tests: a scratch folder per test and file access.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace scenario_test {

class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() / ("korbast_scenario_" + std::string(info->test_suite_name()) +
                                                           "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() { std::filesystem::remove_all(m_path); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

inline std::filesystem::path DataFile(const std::string& name) { return std::filesystem::path(ZELK_TEST_DATA) / name; }

}  // namespace scenario_test

#include <functional>

#include "server/scenario/ScenarioException.h"
#include "server/scenario/StructuredStorage.h"

namespace scenario_test {

// The text of the scenario exception an action raises, or "(no exception)".
inline std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SCENARIO::CScenarioException& e) {
        return e.what();
    }
    return "(no exception)";
}

// An in-memory tree to build nodes in and read them back; never written to a file.
inline std::unique_ptr<SCENARIO::CStructuredStorage> MemoryTree() {
    return std::make_unique<SCENARIO::CStructuredStorage>("never-written.scn", true);
}

// Saves a record into a ".scn" file under the node "rec", reads the file back
// and loads a fresh record (prepared by the caller) from that node.
template <typename T>
T RoundTripThroughFile(const T& record, const std::filesystem::path& path,
                       const std::function<void(T&)>& prepare = nullptr) {
    {
        SCENARIO::CStructuredStorage out(path, true);
        SCENARIO::StoragePtr node = out.AddChild(u"rec", true);
        record.Save(*node);
        out.Commit();
    }
    SCENARIO::CStructuredStorage in(path, false);
    SCENARIO::StoragePtr items = in.SelectChildren(u"rec", true);
    items->SelectItem(0);
    T back;
    if (prepare) prepare(back);
    back.Load(*items);
    return back;
}

}  // namespace scenario_test
