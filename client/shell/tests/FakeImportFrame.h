#pragma once
// The main frame as the report import worker sees it, for the shell's tests:
// it hands out the one game document it knows (finding an order file's race
// by its password, adding a report's race to the game), answers the
// duplicate question as told (or takes the file back with it), and records
// every call. Thread-safe.
#include <QString>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "client/document/ZELKDoc.h"
#include "client/foundation/Text.h"
#include "client/shell/import/ImportWorker.h"
#include "platform/Event.h"

class CFakeImportFrame : public IImportFrame {
public:
    CZELKDoc* doc = nullptr;
    EAnswer duplicateAnswer = EAnswer::Yes;
    // Takes the file back with the question, as a frame that asks on its own thread does.
    bool handBackDuplicate = false;
    // Imports counted as running when the duplicate question came (-1: never asked).
    int activeWhileAsked = -1;
    // The running imports the worker counts (a frame owns them).
    CActiveImports imports;
    CEvent completed = CEvent::AutoReset();

    void StatusText(int id) override { Add("status " + std::to_string(id)); }
    void ProgressBegin(int64_t total) override { Add("begin " + std::to_string(total)); }
    void ProgressStep(int64_t) override { Add("step"); }
    void ProgressEnd() override { Add("end"); }
    CZELKDoc* OpenDocumentForImport(S_IMPORTJOB& job) override {
        Add("open " + job.game.toStdString());
        if (!doc || job.game.compare(WStringToCString(doc->Paths().GetGameName()), Qt::CaseInsensitive) != 0)
            return nullptr;
        if (job.kind == IK_ORDERS) {
            job.key.raceName = doc->Races().RaceByPassword(CStringToWString(job.orderKey));
            if (job.key.raceName.empty()) return nullptr;
        } else {
            doc->Races().Add(job.key.raceName);
        }
        return doc;
    }
    void ImportDone(const S_IMPORTJOB&) override { Add("done"); }
    EAnswer QueryDuplicate(S_IMPORTJOB& job) override {
        Add("duplicate?");
        activeWhileAsked = imports.Count();
        job.handedBack = handBackDuplicate;
        return duplicateAnswer;
    }
    void ImportComplete(const S_IMPORTJOB& job) override {
        {
            std::lock_guard lock(m_Mutex);
            m_Completed.push_back(job.key);
        }
        Add("complete " + std::to_string(job.key.turn) + "/" + std::to_string(job.key.revision));
        completed.Set();
    }
    void GameOver(const S_IMPORTJOB&) override { Add("game over"); }
    void ImportNotices(const S_IMPORTJOB&, CGameParts*) override { Add("notices"); }
    void InvalidConfiguration(const S_CONFIGNOTICE& n) override { Add("notice " + n.game.toStdString()); }
    void WriteLog(const QString& text) override { Add("log " + text.toStdString()); }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_Mutex);
        return m_Calls;
    }
    int Count(const std::string& prefix) const {
        std::lock_guard lock(m_Mutex);
        return int(std::count_if(m_Calls.begin(), m_Calls.end(), [&](auto& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // The keys of the imports that completed, in order.
    std::vector<S_GAMEKEY> Completed() const {
        std::lock_guard lock(m_Mutex);
        return m_Completed;
    }
    // Every line written to the frame's log.
    std::string Log() const {
        std::lock_guard lock(m_Mutex);
        std::string out;
        for (const auto& c : m_Calls)
            if (c.rfind("log ", 0) == 0) out += c.substr(4);
        return out;
    }
    void Clear() {
        std::lock_guard lock(m_Mutex);
        m_Calls.clear();
        m_Completed.clear();
    }

private:
    void Add(std::string s) {
        std::lock_guard lock(m_Mutex);
        m_Calls.push_back(std::move(s));
    }
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
    std::vector<S_GAMEKEY> m_Completed;
};
