/*
 * Gives tests file access and a progress sink whose calls can be checked afterwards. The callbacks
 * append under one mutex and the readers copy out under the same one, so a worker may report while
 * a test reads.
 */
#pragma once
// Helpers shared by the shell's tests: reading fixtures and recording what a
// worker tells the main frame.
#include <QDir>
#include <QFile>
#include <QString>
#include <mutex>
#include <string>
#include <vector>

#include "client/shell/import/ReportSectionScanner.h"

// A fixture that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadFixture(const char* name) {
    QFile f(QStringLiteral(ZELK_TEST_DATA "/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

inline bool WriteFile(const QString& path, const std::string& bytes) {
    // Opening a file for writing does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// Records every status text and progress call, in order; thread-safe.
class CRecordingProgress : public IImportProgress {
public:
    void StatusText(int id) override { Add("status " + std::to_string(id)); }
    void ProgressBegin(int64_t total) override { Add("begin " + std::to_string(total)); }
    void ProgressStep(int64_t position) override {
        // Locks here instead of calling Add(), which would lock the same non-recursive mutex
        // again.
        std::lock_guard lock(m_Mutex);
        m_Steps.push_back(position);
        m_Calls.push_back("step");
    }
    void ProgressEnd() override { Add("end"); }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_Mutex);
        return m_Calls;
    }
    std::vector<int64_t> Steps() const {
        std::lock_guard lock(m_Mutex);
        return m_Steps;
    }
    int Count(const std::string& prefix) const {
        std::lock_guard lock(m_Mutex);
        int n = 0;
        // rfind from position 0 matches at the start only. "status 4" also counts "status 40".
        for (const auto& c : m_Calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    void Clear() {
        std::lock_guard lock(m_Mutex);
        m_Calls.clear();
        m_Steps.clear();
    }

private:
    void Add(std::string s) {
        std::lock_guard lock(m_Mutex);
        m_Calls.push_back(std::move(s));
    }
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
    std::vector<int64_t> m_Steps;
};
