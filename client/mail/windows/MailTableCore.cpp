/*
 * Reads a folder's index.xml into table rows and writes the commands on marked rows back to the
 * same index. The fill and the commands that touch the index take the same lock before loading,
 * which keeps them from working on it at once. Rows carry the full path of their file, and the
 * commands go back from that path to the entry. The number of entries changed decides whether the
 * index is written and tells the caller whether a refill is needed.
 */
#include "client/mail/windows/MailTableCore.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <list>

#include "client/foundation/Log.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/XMLDataFile.h"
#include "client/mail/MailIndex.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"

using namespace MAIL;
using namespace TABLE_RASTERIZATOR;

namespace {
const char* const kKinds[] = {"private",    "wall",        "hypercast", "gmswall",
                              "gmsprivate", "translation", "invite",    "multicast"};
const char* const kStatuses[] = {"received", "new", "normal", "sent", "to send"};

QString Attr(const pugi::xml_node& n, const char* name) { return QString::fromUtf8(n.attribute(name).value()); }

// Compares without regard to case but returns the spelling of the list, so "WALL" gives "wall"; a
// word not in the list gives an empty string.
QString Known(const QString& value, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (value.compare(QLatin1String(list[i]), Qt::CaseInsensitive) == 0) return QString::fromLatin1(list[i]);
    return {};
}

QString FileOf(const QString& row) { return row.mid(row.lastIndexOf(u'/') + 1); }
}  // namespace

CTableHeader CMailTableCore::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {kKind, 0, 0, 0, 0, 0, 80},       {kTurn, 0, 0, 0, 1, 0, 40},     {kSender, 0, 0, 0, 0, 0, 100},
        {kFromPlanet, 0, 0, 1, 0, 0, 90}, {kFromGame, 0, 0, 1, 0, 0, 80}, {kToRace, 0, 0, 0, 0, 0, 100},
        {kToPlanet, 0, 0, 1, 0, 0, 90},   {kToGame, 0, 0, 1, 0, 0, 80},   {kDescription, 0, 0, 0, 0, 0, 200},
        {kReceived, 0, 0, 0, 0, 0, 140},  {kStatus, 0, 0, 0, 0, 0, 70},
    };
    CTableHeader header;
    int position = 0;
    for (const auto& c : kColumns) header.SetColumn(position++, c);
    header.Rebuild();
    return header;
}

void CMailTableCore::InstallDefaultColumns(CTableCatalog& catalog) {
    catalog.InstallDefaultHeader(kTableId, DefaultColumns());
}

QString CMailTableCore::KindText(const QString& type) { return Known(type, kKinds, std::size(kKinds)); }

QString CMailTableCore::StatusText(const pugi::xml_node& entry) {
    const QString known = Known(Attr(entry, "status"), kStatuses, std::size(kStatuses));
    return known.isEmpty() ? QStringLiteral("received") : known;
}

// An entry without a status is shown as "received" by StatusText but is not drawn bold; one whose
// status is present but empty or unknown is.
bool CMailTableCore::IsUnread(const pugi::xml_node& entry) {
    if (!HasXMLAttribute(entry, "status")) return false;
    const QString known = Known(Attr(entry, "status"), kStatuses, std::size(kStatuses));
    return known.isEmpty() || known == QLatin1String("received");
}

int32_t CMailTableCore::RowKey(const std::u16string& name) {
    // Unsigned, because the sum must wrap and signed overflow is undefined. "abc" gives 0 times 97
    // plus 1 times 98 plus 2 times 99, which is 296. The first character adds nothing and
    // different names can share a key, so commands identify a message by its path instead.
    uint32_t sum = 0;
    for (size_t i = 0; i < name.size(); ++i) sum += uint32_t(i) * uint32_t(name[i]);
    return int32_t(sum);
}

bool CMailTableCore::FillMailRow(const pugi::xml_node& entry, const QString& folder, CTableItem& row,
                                 const CTableHeader& header) {
    // An entry with no type at all is listed with an empty kind; only a type that is present but
    // unknown rejects it, before the row is touched.
    QString kind;
    if (HasXMLAttribute(entry, "type")) {
        kind = KindText(Attr(entry, "type"));
        if (kind.isEmpty()) return false;
    }
    row.m_appendix = (folder + Attr(entry, "file")).toStdU16String();
    row.page = RowKey(row.m_appendix);
    row.slot = 0;
    auto cell = [&](int id) -> S_TABLECELL& {
        const int index = header.GetCellIndex(id);
        return row.GetCell(index < 0 ? -1 : index);
    };
    auto text = [&](int id, const QString& value) { cell(id).SetText(value.toStdU16String()); };
    text(kKind, kind);
    cell(kTurn).SetInt(Attr(entry, "turn").toInt());
    text(kSender, Attr(entry, "mode") == QLatin1String("anonymously") ? QStringLiteral("<anonymously>")
                                                                      : Attr(entry, "from_race"));
    text(kFromPlanet, Attr(entry, "from_planet"));
    text(kFromGame, Attr(entry, "from_game"));
    text(kToRace, Attr(entry, "to_race"));
    text(kToPlanet, Attr(entry, "to_planet"));
    text(kToGame, Attr(entry, "to_game"));
    text(kDescription, Attr(entry, "description"));
    cell(kReceived).SetTime(ParseReceivedTime(Attr(entry, "received")));
    text(kStatus, StatusText(entry));
    // An unread message is drawn bold.
    row.values[1] = IsUnread(entry) ? 1 : 0;
    return true;
}

TABLE_RASTERIZATOR::FillRoutine CMailTableCore::FillRoutine(S_MAILINDEX* index, std::function<QString()> folder) {
    return [index, folder](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        const CTableHeader header = context.Header();
        // Asked once, so the whole fill stays with one folder even when the user picks another
        // meanwhile.
        const QString shown = folder ? folder() : QString();
        if (!index || shown.isEmpty()) return;
        context.SetGameKey(params);
        CSingleLock lock(index->cs);
        CMailIndex mail(*index);
        if (!mail.Load(shown + QStringLiteral("index.xml"))) return;
        for (const pugi::xml_node& entry : mail.SelectMessages()) {
            // Wait(0) looks at the abort event without blocking, so a fill no longer wanted ends
            // between two entries.
            if (params.abort && params.abort->Wait(0)) return;
            TableRow row;
            row.CreateNew();
            if (FillMailRow(entry, shown, *row, header)) context.AddItem(row);
        }
    };
}

CMailTableCore::CMailTableCore(S_MAILINDEX& index, const QString& folder) : m_index(index), m_folder(folder) {
    // An empty folder stays empty, since the commands take that as having no folder; a slash here
    // would make it the path "/".
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/')) m_folder += u'/';
}

pugi::xml_node CMailTableCore::EntryOf(pugi::xml_node root, const QString& row) const {
    // The directory part, slash included, must be this folder: with m_folder "in/" the row
    // "in/a.xml" passes and "out/a.xml" does not. Rows still marked from a folder shown before are
    // refused in this way.
    if (row.left(row.lastIndexOf(u'/') + 1) != m_folder) return {};
    const std::vector<pugi::xml_node> found = SelectMessagesByAttribute(root, "file", FileOf(row));
    // When two entries name the same file, it cannot be told which one is meant, so none is
    // returned.
    return found.size() == 1 ? found.front() : pugi::xml_node();
}

int CMailTableCore::SetRead(const QStringList& rows, bool read) {
    if (m_folder.isEmpty()) return 0;
    CSingleLock lock(m_index.cs);
    CMailIndex index(m_index);
    if (!index.Load(m_folder + QStringLiteral("index.xml"))) return 0;
    int changed = 0;
    for (const QString& row : rows) {
        pugi::xml_node entry = EntryOf(index.GetRoot(), row);
        if (!entry) continue;
        const pugi::xml_attribute status = entry.attribute("status");
        // Only the step between "received" and "normal" is made; "new" and "sent" stay as they are
        // in both directions. An entry without a status becomes "normal" when marked read and is
        // left alone when marked unread.
        if (read && (!status || QLatin1String(status.value()) == QLatin1String("received"))) {
            SetXMLAttribute(entry, "status", QStringLiteral("normal"));
            ++changed;
        } else if (!read && status && QLatin1String(status.value()) == QLatin1String("normal")) {
            SetXMLAttribute(entry, "status", QStringLiteral("received"));
            ++changed;
        }
    }
    if (changed) index.Save();
    return changed;
}

QString CMailTableCore::DescriptionProposal(const QStringList& rows) {
    if (m_folder.isEmpty()) return {};
    CSingleLock lock(m_index.cs);
    CMailIndex index(m_index);
    if (!index.Load(m_folder + QStringLiteral("index.xml"))) return {};
    QString proposal;
    bool first = true;
    for (const QString& row : rows) {
        const pugi::xml_node entry = EntryOf(index.GetRoot(), row);
        const QString text = Attr(entry, "description");
        // Messages without a text have no say: "a", empty, "a" proposes "a", while "a", "b"
        // proposes nothing.
        if (!entry || text.isEmpty()) continue;
        if (first)
            proposal = text;
        else if (text != proposal)
            return {};
        first = false;
    }
    return proposal;
}

int CMailTableCore::SetDescription(const QStringList& rows, const QString& text) {
    if (m_folder.isEmpty()) return 0;
    CSingleLock lock(m_index.cs);
    CMailIndex index(m_index);
    if (!index.Load(m_folder + QStringLiteral("index.xml"))) return 0;
    int changed = 0;
    for (const QString& row : rows)
        if (pugi::xml_node entry = EntryOf(index.GetRoot(), row)) {
            SetXMLAttribute(entry, "description", text);
            ++changed;
        }
    if (changed) index.Save();
    return changed;
}

int CMailTableCore::Delete(const QStringList& rows) {
    if (m_folder.isEmpty()) return 0;
    // Declared before the XML file object, so that object is destroyed first and whatever it does
    // on closing still happens under the lock.
    CSingleLock lock(m_index.cs);
    CXMLDataFile index(m_folder + QStringLiteral("index.xml"), CXMLDataFile::modeOpen);
    pugi::xml_node root = index.Document().child("root");
    if (!index.IsLoaded() || !root) {
        index.DiscardChanges();
        return 0;
    }
    int deleted = 0;
    for (const QString& row : rows) {
        pugi::xml_node entry = EntryOf(root, row);
        // EntryOf has checked the folder part of the path; the name part must be a plain file name
        // before the path is handed to QFile::remove.
        if (!entry || !IsPlainFileName(FileOf(row))) continue;
        // The file goes first: if it cannot be removed, the entry stays and the message remains
        // listed. QFile::remove also fails for a file that does not exist.
        if (!QFile::remove(row)) continue;
        root.remove_child(entry);
        ++deleted;
    }
    if (!deleted) index.DiscardChanges();
    return deleted;
}

CMailTableCore::S_MENUSTATE CMailTableCore::MenuState(const QStringList& rows) {
    S_MENUSTATE state;
    // Set before the early returns: replies, description and delete depend on the count alone and
    // stay enabled even when the index cannot be loaded.
    state.marked = int(rows.size());
    if (m_folder.isEmpty()) return state;
    CSingleLock lock(m_index.cs);
    CMailIndex index(m_index);
    if (!index.Load(m_folder + QStringLiteral("index.xml"))) return state;
    // Looks at the whole folder, not at the marked rows, because sending all new messages does not
    // depend on marks.
    state.folderHasNew = !SelectMessagesByAttribute(index.GetRoot(), "status", QStringLiteral("new")).empty();
    for (const QString& row : rows) {
        const pugi::xml_node entry = EntryOf(index.GetRoot(), row);
        if (!entry) continue;
        const pugi::xml_attribute status = entry.attribute("status");
        const QString s = QString::fromUtf8(status.value());
        if (!status || s == QLatin1String("received")) state.anyUnread = true;
        if (s == QLatin1String("normal")) state.anyRead = true;
        if (s == QLatin1String("new") || s == QLatin1String("sent")) {
            state.anyNewOrSent = true;
            if (rows.size() == 1) state.oneNewOrSent = true;
        }
    }
    return state;
}

bool CMailTableCore::S_MENUSTATE::Enabled(int command) const {
    switch (command) {
        case kCopyAsText:
            return marked == 1 && oneNewOrSent;
        case kSendAllNew:
            return folderHasNew;
        case kSend:
            return anyNewOrSent;
        case kMarkRead:
            return anyUnread;
        case kMarkUnread:
            return anyRead;
        case kEditDescription:
        case kDelete:
            return marked > 0;
        case kPrivateReply:
        case kWallReply:
            return marked == 1;
        default:
            return true;
    }
}

std::map<int, S_TEMPLATECHOICE> CMailTableCore::TemplateCommands(CMailTemplateContainer* program,
                                                                 CMailTemplateContainer* game, bool oneMarked) {
    std::map<int, S_TEMPLATECHOICE> out;
    // Each range has its own counter, and types 2 and 3 share one. If the game has reply A of type
    // 2 and the program has A and B of type 2 and C of type 3, the ids are 5632 for A, 5633 for B
    // and 5634 for C.
    int nextReply = kFirstReplyTemplate, nextWall = kFirstWallTemplate;
    auto add = [&](int type) {
        std::list<QString> own, shared;
        if (game) game->GetTemplateNames(type, own);
        if (program) program->GetTemplateNames(type, shared);
        // A game template hides the program's one of the same name, but only within the same type.
        for (const QString& name : own) {
            auto it = std::find(shared.begin(), shared.end(), name);
            if (it != shared.end()) shared.erase(it);
        }
        int& next = type == 1 ? nextWall : nextReply;
        const int last = type == 1 ? kLastWallTemplate : kLastReplyTemplate;
        // Names past the end of a range are dropped without an id; there is room for 256 replies
        // and 255 walls.
        for (const auto& [list, common] : {std::pair{&own, false}, std::pair{&shared, true}})
            for (const QString& name : *list)
                if (next <= last) out[next++] = {name, common, type};
    };
    if (oneMarked) {
        add(2);
        add(3);
    }
    add(1);
    return out;
}
