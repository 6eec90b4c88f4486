#pragma once
// Window contexts: the remembered layout of each view kind (frame placement,
// named numbers and texts of the frame, its splitters and its view, and the
// view's status lines), one per view command id in a CWindowContexts the
// application's settings own. Read from the profile section "Context" at
// start-up and written back at exit; the hosts of windows hand the store to
// them, and frames and views read their context when created and write it when
// told to save. User-interface thread only; no lock.
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "client/widgets/StatusLine.h"

class CProfile;

// The platform's window placement record (44 bytes in the profile).
struct S_WINDOWPLACEMENT {
    uint32_t length = 44;
    uint32_t flags = 0;
    uint32_t showCmd = 0;  // 0 never saved, 1 normal, 2 minimised, 3 maximised
    int32_t minX = 0, minY = 0;
    int32_t maxX = 0, maxY = 0;
    int32_t normalLeft = 0, normalTop = 0, normalRight = 0, normalBottom = 0;

    static constexpr int kSize = 44;
    QByteArray ToBytes() const;
    // False (nothing changed) unless the bytes are exactly 44.
    bool FromBytes(const QByteArray& bytes);
    QRect NormalRect() const {
        return QRect(QPoint(normalLeft, normalTop), QSize(normalRight - normalLeft, normalBottom - normalTop));
    }
    void SetNormalRect(const QRect& r);
    bool operator==(const S_WINDOWPLACEMENT&) const = default;
};
constexpr uint32_t SW_SHOWNORMAL = 1;
constexpr uint32_t SW_SHOWMINIMIZED = 2;
constexpr uint32_t SW_SHOWMAXIMIZED = 3;

struct S_WINDOWCONTEXT {
    S_WINDOWPLACEMENT placement;
    std::map<QString, int32_t> values;
    std::map<QString, QString> texts;
    std::vector<S_STATUSLINE> statusLines;

    // Writes the context to the section "Context\<index>" with the view id;
    // status line i goes to "Context\<index>\<i>".
    void Save(CProfile& profile, int index, int viewId) const;
    // Reads it back; viewId gets the stored id (-1 when none).
    void Load(const CProfile& profile, int index, int& viewId);

    // Copies the lines in (the stored vector takes their number).
    void SetStatusLines(const std::vector<const S_STATUSLINE*>& lines);
    // Copies the stored lines out, as many as both sides have.
    void GetStatusLines(const std::vector<S_STATUSLINE*>& lines) const;
};

// The remembered layouts of every view kind, by view command id.
class CWindowContexts {
public:
    // The context of the view kind, made when missing (its normal position
    // derived from the main window's client rectangle). The reference lives as
    // long as the store, until Clear or Erase.
    S_WINDOWCONTEXT& Get(int viewId);
    bool Contains(int viewId) const { return m_contexts.count(viewId) != 0; }
    size_t Count() const { return m_contexts.size(); }
    void Erase(int viewId) { m_contexts.erase(viewId); }
    void Clear() { m_contexts.clear(); }
    // Start-up: every stored context under its id (a later index with the same id wins).
    void Load(const CProfile& profile);
    // Exit: "Context"/"Count" and every context in ascending id order under 1, 2, 3...
    void Save(CProfile& profile) const;
    // The client rectangle of the program's main window, which a new context's
    // normal position is derived from (none: zeros).
    void SetMainWindowClientRect(std::function<std::optional<QRect>()> provider) {
        m_mainClientRect = std::move(provider);
    }

private:
    S_WINDOWCONTEXT MakeContext() const;

    std::map<int, S_WINDOWCONTEXT> m_contexts;
    std::function<std::optional<QRect>()> m_mainClientRect;
};

// ---- View-mode records kept in a context's texts ----------------------------------------

struct S_PLANETCALCVIEWMODE {
    uint16_t mode = 0;
};
struct S_GROUPSINSIMULATORMODE {
    bool flag = false;
};
struct S_GROUPSINBATTLEVIEWMODE {
    bool flags[2] = {};
};
struct S_GROUPSVIEWMODE {
    bool flags[4] = {};
    int32_t number = 0;
    bool fifth = false;
    int32_t sixth = 0;  // a 32-bit boolean
    bool seventh = false;
};
struct S_PLANETSVIEWMODE {
    bool flags[3] = {};
};
struct S_RACESVIEWMODE {
    bool flags[2] = {};
};
struct S_INCOMINGSVIEWMODE {
    bool flags[2] = {};
};
struct S_TYPESVIEWMODE {
    bool flag = false;
    float value = 0;  // read back as 1.0 or 0.0
    bool second = false;
    bool third = false;
    int32_t number = 0;
};
// One open chat room as the chat window keeps it.
struct S_CHATROOMENTRY {
    QString first, second, third;
    int32_t number = 0;
    bool operator==(const S_CHATROOMENTRY&) const = default;
};

// Store: formats the record into its entry. Restore: parses the entry (made
// empty when missing) and sets only as many fields as were read.
void StoreViewMode(S_WINDOWCONTEXT& context, const S_PLANETCALCVIEWMODE& mode);
void RestoreViewMode(S_WINDOWCONTEXT& context, S_PLANETCALCVIEWMODE& mode);
void StoreViewMode(S_WINDOWCONTEXT& context, const S_GROUPSINSIMULATORMODE& mode);
void RestoreViewMode(S_WINDOWCONTEXT& context, S_GROUPSINSIMULATORMODE& mode);
void StoreViewMode(S_WINDOWCONTEXT& context, const S_GROUPSINBATTLEVIEWMODE& mode);
void RestoreViewMode(S_WINDOWCONTEXT& context, S_GROUPSINBATTLEVIEWMODE& mode);
void StoreViewMode(S_WINDOWCONTEXT& context, const S_GROUPSVIEWMODE& mode);
void RestoreViewMode(S_WINDOWCONTEXT& context, S_GROUPSVIEWMODE& mode);
void StoreViewMode(S_WINDOWCONTEXT& context, const S_PLANETSVIEWMODE& mode);
void RestoreViewMode(S_WINDOWCONTEXT& context, S_PLANETSVIEWMODE& mode);
void StoreViewMode(S_WINDOWCONTEXT& context, const S_RACESVIEWMODE& mode);
void RestoreViewMode(S_WINDOWCONTEXT& context, S_RACESVIEWMODE& mode);
void StoreViewMode(S_WINDOWCONTEXT& context, const S_INCOMINGSVIEWMODE& mode);
void RestoreViewMode(S_WINDOWCONTEXT& context, S_INCOMINGSVIEWMODE& mode);
void StoreViewMode(S_WINDOWCONTEXT& context, const S_TYPESVIEWMODE& mode);
void RestoreViewMode(S_WINDOWCONTEXT& context, S_TYPESVIEWMODE& mode);
void StoreChatRooms(S_WINDOWCONTEXT& context, const std::vector<S_CHATROOMENTRY>& rooms);
// Appends every complete room of the entry to rooms.
void RestoreChatRooms(S_WINDOWCONTEXT& context, std::vector<S_CHATROOMENTRY>& rooms);
