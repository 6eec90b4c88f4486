/*
 * Keeps one remembered layout per view id and moves the whole set to and from numbered profile
 * sections. The store creates a context on first request, and each context writes its placement,
 * its named numbers and texts, and its status lines. The Store and Restore functions turn
 * view-mode records into entries among those texts and back, so a mode reaches the profile only if
 * it was stored in the context before the contexts are saved.
 */
#include "client/widgets/WindowContext.h"

#include <cstring>

#include "client/foundation/TextScan.h"
#include "platform/Profile.h"

namespace {
const QString kContext = QStringLiteral("Context");

// The integer a text begins with (optional blanks and sign), 0 without digits.
int32_t LeadingInt(const QString& text) {
    // Scan answers the number of fields it read, so anything but 1 means that there was no number.
    std::vector<S_SCANFIELD> f;
    return CTextScan::Scan(text.toStdU16String(), "%d", f) == 1 ? int32_t(f[0].integer) : 0;
}

int Scan(const QString& text, const char* format, std::vector<S_SCANFIELD>& f) {
    return CTextScan::Scan(text.toStdU16String(), format, f);
}

// The lookup inserts an empty text when the name is missing. This is why the restore functions
// take a context that is not const, and why a mere restore can add an entry that is saved later.
QString& Entry(S_WINDOWCONTEXT& context, const char* name) { return context.texts[QString::fromLatin1(name)]; }
}  // namespace

QByteArray S_WINDOWPLACEMENT::ToBytes() const {
    // The record is copied as raw memory, so its layout is the stored format: eleven fields of
    // four bytes make 44. Adding, reordering or resizing a field changes what existing profiles
    // mean, and the assertion notices only a change of total size.
    static_assert(sizeof(S_WINDOWPLACEMENT) == kSize);
    return QByteArray(reinterpret_cast<const char*>(this), kSize);
}

bool S_WINDOWPLACEMENT::FromBytes(const QByteArray& bytes) {
    // A missing or damaged value leaves the placement as it was. S_WINDOWCONTEXT::Load relies on
    // this and ignores the result.
    if (bytes.size() != kSize) return false;
    std::memcpy(this, bytes.constData(), kSize);
    return true;
}

// Right and bottom are stored as exclusive edges: x 10 and width 30 give 40, from which NormalRect
// gets the width 30 back.
void S_WINDOWPLACEMENT::SetNormalRect(const QRect& r) {
    normalLeft = r.x();
    normalTop = r.y();
    normalRight = r.x() + r.width();
    normalBottom = r.y() + r.height();
}

void S_WINDOWCONTEXT::Save(CProfile& profile, int index, int viewId) const {
    const QString section = kContext + QStringLiteral("\\%1").arg(index);
    profile.WriteInt(section, QStringLiteral("ID"), viewId);
    profile.WriteBinary(section, QStringLiteral("Position"), placement.ToBytes());
    profile.WriteInt(section, QStringLiteral("Count"), int(values.size()));
    profile.WriteInt(section, QStringLiteral("CountEX"), int(texts.size()));
    // Numbers go under N1, N2 and so on and texts under E1, E2 and so on, in the name order of the
    // maps. A first number named w with the value 300 is stored as N1 with "w=300".
    int i = 0;
    for (const auto& [name, value] : values)
        profile.WriteString(section, QStringLiteral("N%1").arg(++i), name + QLatin1Char('=') + QString::number(value));
    i = 0;
    for (const auto& [name, text] : texts)
        profile.WriteString(section, QStringLiteral("E%1").arg(++i), name + QLatin1Char('=') + text);
    profile.WriteInt(section, QStringLiteral("CountDir"), int(statusLines.size()));
    // The cast is needed because one function that is not const serves both directions; its save
    // branch assigns nothing to the line's own members. Line k goes to the subsection numbered k +
    // 1.
    for (size_t k = 0; k < statusLines.size(); ++k)
        const_cast<S_STATUSLINE&>(statusLines[k])
            .SerializeProfile(profile, true, section + QStringLiteral("\\%1").arg(k + 1));
}

void S_WINDOWCONTEXT::Load(const CProfile& profile, int index, int& viewId) {
    const QString section = kContext + QStringLiteral("\\%1").arg(index);
    viewId = profile.GetInt(section, QStringLiteral("ID"), -1);
    placement.FromBytes(profile.GetBinary(section, QStringLiteral("Position")));
    // Reads the numbered entries of one kind and hands name and rest to store. A gap in the
    // numbering or an entry without '=' is skipped, and the entries after it are still read.
    auto readPairs = [&](const QString& countKey, QChar letter, auto&& store) {
        const int count = profile.GetInt(section, countKey, 0);
        for (int i = 1; i <= count; ++i) {
            const QString key = QString(letter) + QString::number(i);
            if (!profile.Contains(section, key)) continue;
            const QString value = profile.GetString(section, key);
            // Splits at the first '=', so a text may contain the sign but a name may not: "a=b=c"
            // gives the name a and the text "b=c".
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            store(value.left(eq), value.mid(eq + 1));
        }
    };
    // Cleared first so that the result holds just the stored names and no leftovers of an earlier
    // state.
    values.clear();
    readPairs(QStringLiteral("Count"), QLatin1Char('N'),
              [&](const QString& name, const QString& rest) { values[name] = LeadingInt(rest); });
    texts.clear();
    readPairs(QStringLiteral("CountEX"), QLatin1Char('E'),
              [&](const QString& name, const QString& rest) { texts[name] = rest; });
    // Clamped because a negative number would become a huge size in the resize.
    const int lines = std::max(0, profile.GetInt(section, QStringLiteral("CountDir"), 0));
    statusLines.resize(size_t(lines));
    for (int k = 0; k < lines; ++k)
        statusLines[size_t(k)].SerializeProfile(const_cast<CProfile&>(profile), false,
                                                section + QStringLiteral("\\%1").arg(k + 1));
}

// The pointers must not be null. Copying a line clones its expressions, so the context shares
// nothing with the view's lines.
void S_WINDOWCONTEXT::SetStatusLines(const std::vector<const S_STATUSLINE*>& lines) {
    statusLines.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) statusLines[i] = *lines[i];
}

// Each line that has a stored counterpart is overwritten whole, its mode included; lines beyond
// the stored number stay as they are.
void S_WINDOWCONTEXT::GetStatusLines(const std::vector<S_STATUSLINE*>& lines) const {
    for (size_t i = 0; i < lines.size() && i < statusLines.size(); ++i) *lines[i] = statusLines[i];
}

S_WINDOWCONTEXT CWindowContexts::MakeContext() const {
    S_WINDOWCONTEXT context;
    // Without a provider, or when it has no rectangle to give, the normal position stays all
    // zeros.
    if (!m_mainClientRect) return context;
    if (const std::optional<QRect> client = m_mainClientRect()) {
        context.placement.normalLeft = client->x();
        context.placement.normalTop = client->y();
        // For a client area at 0,0 of 1280x800 the new window's normal position ends at 640,400, a
        // quarter of the area.
        context.placement.normalRight = (client->x() + client->width()) / 2;
        context.placement.normalBottom = (client->y() + client->height()) / 2;
    }
    return context;
}

S_WINDOWCONTEXT& CWindowContexts::Get(int viewId) {
    auto it = m_contexts.find(viewId);
    // The main window's rectangle is asked for only when a context is made, so later changes to it
    // do not move existing ones. Inserting into a std::map leaves references handed out earlier
    // valid.
    if (it == m_contexts.end()) it = m_contexts.emplace(viewId, MakeContext()).first;
    return it->second;
}

void CWindowContexts::Load(const CProfile& profile) {
    const int count = profile.GetInt(kContext, QStringLiteral("Count"), 0);
    // Ends the life of every reference that Get gave out before, so loading has to come before
    // windows keep any.
    m_contexts.clear();
    for (int i = 1; i <= count; ++i) {
        // A stored context without a readable position keeps the one a new context gets.
        S_WINDOWCONTEXT context = MakeContext();
        int id = -1;
        context.Load(profile, i, id);
        // An id of -1 means that the section had none, and the context is dropped. For a repeated
        // id the assignment replaces the earlier context completely.
        if (id != -1) Get(id) = context;
    }
}

void CWindowContexts::Save(CProfile& profile) const {
    profile.WriteInt(kContext, QStringLiteral("Count"), int(m_contexts.size()));
    int index = 0;
    // The index counts up from 1 without gaps, as Load expects, whatever the ids are.
    for (const auto& [id, context] : m_contexts) context.Save(profile, ++index, id);
}

// ---- View modes --------------------------------------------------------------------------

namespace {
// Joins the numbers with commas, the form that the scan formats below read; a bool arrives as 0 or
// 1.
QString Flags(std::initializer_list<int> numbers) {
    QStringList parts;
    for (int n : numbers) parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}
}  // namespace

void StoreViewMode(S_WINDOWCONTEXT& c, const S_PLANETCALCVIEWMODE& m) {
    Entry(c, "PlanetCalcViewMode") = QString::number(m.mode);
}
void RestoreViewMode(S_WINDOWCONTEXT& c, S_PLANETCALCVIEWMODE& m) {
    std::vector<S_SCANFIELD> f;
    // An empty or unreadable entry leaves the mode unchanged, so the caller's defaults hold. The
    // cast keeps the low 16 bits of the number.
    if (Scan(Entry(c, "PlanetCalcViewMode"), "%d", f) == 1) m.mode = uint16_t(f[0].integer);
}

void StoreViewMode(S_WINDOWCONTEXT& c, const S_GROUPSINSIMULATORMODE& m) {
    Entry(c, "GroupsSimulatorMode") = Flags({m.flag});
}
void RestoreViewMode(S_WINDOWCONTEXT& c, S_GROUPSINSIMULATORMODE& m) {
    std::vector<S_SCANFIELD> f;
    if (Scan(Entry(c, "GroupsSimulatorMode"), "%d", f) == 1) m.flag = f[0].integer != 0;
}

void StoreViewMode(S_WINDOWCONTEXT& c, const S_GROUPSINBATTLEVIEWMODE& m) {
    Entry(c, "GroupsInBattleViewMode") = Flags({m.flags[0], m.flags[1]});
}
void RestoreViewMode(S_WINDOWCONTEXT& c, S_GROUPSINBATTLEVIEWMODE& m) {
    std::vector<S_SCANFIELD> f;
    // Both flags are set or neither is.
    if (Scan(Entry(c, "GroupsInBattleViewMode"), "%d,%d", f) != 2) return;
    for (int i = 0; i < 2; ++i) m.flags[i] = f[size_t(i)].integer != 0;
}

void StoreViewMode(S_WINDOWCONTEXT& c, const S_GROUPSVIEWMODE& m) {
    Entry(c, "GroupsTableMode") =
        Flags({m.flags[0], m.flags[1], m.flags[2], m.flags[3], m.number, m.fifth, m.sixth ? 1 : 0, m.seventh});
}
void RestoreViewMode(S_WINDOWCONTEXT& c, S_GROUPSVIEWMODE& m) {
    std::vector<S_SCANFIELD> f;
    const int n = Scan(Entry(c, "GroupsTableMode"), "%d,%d,%d,%d,%d,%d,%d,%d", f);
    // Entries with five, seven or eight numbers are told apart, and a field without a number keeps
    // its value. "1,0,1,0,3" sets the four flags and the number 3; with six numbers the last is
    // ignored, because fifth and sixth are taken together.
    if (n < 5) return;
    for (int i = 0; i < 4; ++i) m.flags[i] = f[size_t(i)].integer != 0;
    m.number = int32_t(f[4].integer);
    if (n < 7) return;
    m.fifth = f[5].integer != 0;
    m.sixth = f[6].integer != 0 ? 1 : 0;
    if (n < 8) return;
    m.seventh = f[7].integer != 0;
}

void StoreViewMode(S_WINDOWCONTEXT& c, const S_PLANETSVIEWMODE& m) {
    Entry(c, "PlanetsTableMode") = Flags({m.flags[0], m.flags[1], m.flags[2]});
}
void RestoreViewMode(S_WINDOWCONTEXT& c, S_PLANETSVIEWMODE& m) {
    std::vector<S_SCANFIELD> f;
    const int n = Scan(Entry(c, "PlanetsTableMode"), "%d,%d,%d", f);
    // Two numbers are enough; the third flag then keeps its value.
    if (n < 2) return;
    m.flags[0] = f[0].integer != 0;
    m.flags[1] = f[1].integer != 0;
    if (n >= 3) m.flags[2] = f[2].integer != 0;
}

void StoreViewMode(S_WINDOWCONTEXT& c, const S_RACESVIEWMODE& m) {
    Entry(c, "RacesTableMode") = Flags({m.flags[0], m.flags[1]});
}
void RestoreViewMode(S_WINDOWCONTEXT& c, S_RACESVIEWMODE& m) {
    std::vector<S_SCANFIELD> f;
    if (Scan(Entry(c, "RacesTableMode"), "%d,%d", f) != 2) return;
    for (int i = 0; i < 2; ++i) m.flags[i] = f[size_t(i)].integer != 0;
}

void StoreViewMode(S_WINDOWCONTEXT& c, const S_INCOMINGSVIEWMODE& m) {
    Entry(c, "TypesTableIncoming") = Flags({m.flags[0], m.flags[1]});
}
void RestoreViewMode(S_WINDOWCONTEXT& c, S_INCOMINGSVIEWMODE& m) {
    std::vector<S_SCANFIELD> f;
    if (Scan(Entry(c, "TypesTableIncoming"), "%d,%d", f) < 2) return;
    for (int i = 0; i < 2; ++i) m.flags[i] = f[size_t(i)].integer != 0;
}

void StoreViewMode(S_WINDOWCONTEXT& c, const S_TYPESVIEWMODE& m) {
    // The plain %2 marker formats without the user's locale, so the decimal sign is a point and
    // cannot be mistaken for the comma between fields.
    Entry(c, "TypesTableMode") = QStringLiteral("%1,%2,%3,%4,%5")
                                     .arg(int(m.flag))
                                     .arg(double(m.value), 0, 'f', 6)
                                     .arg(int(m.second))
                                     .arg(int(m.third))
                                     .arg(m.number);
}
void RestoreViewMode(S_WINDOWCONTEXT& c, S_TYPESVIEWMODE& m) {
    std::vector<S_SCANFIELD> f;
    const int n = Scan(Entry(c, "TypesTableMode"), "%d,%f,%d,%d,%d", f);
    if (n < 2) return;
    m.flag = f[0].integer != 0;
    // A stored 0.500000 comes back as 1.0, so the value survives only as zero or not zero.
    m.value = f[1].real != 0 ? 1.0f : 0.0f;
    if (n >= 3) m.second = f[2].integer != 0;
    // The last two fields are taken together; with four numbers both keep their values.
    if (n >= 5) {
        m.third = f[3].integer != 0;
        m.number = int32_t(f[4].integer);
    }
}

// Writes a line with the number of rooms, then one line per room with its fields separated by
// tabs. The three texts go in unescaped, so none may contain a tab, which would shift the fields
// on reading.
void StoreChatRooms(S_WINDOWCONTEXT& c, const std::vector<S_CHATROOMENTRY>& rooms) {
    QString text = QString::number(rooms.size()) + QLatin1Char('\n');
    for (const S_CHATROOMENTRY& r : rooms)
        text += r.first + QLatin1Char('\t') + r.second + QLatin1Char('\t') + r.third + QLatin1Char('\t') +
                QString::number(r.number) + QLatin1Char('\n');
    Entry(c, "OpenChatRooms") = text;
}

void RestoreChatRooms(S_WINDOWCONTEXT& c, std::vector<S_CHATROOMENTRY>& rooms) {
    const QString& text = Entry(c, "OpenChatRooms");
    // Skips the first line without using its number; the rooms are found by their separators
    // alone. An entry without a line end, such as an empty one, adds nothing.
    qsizetype pos = text.indexOf(QLatin1Char('\n'));
    if (pos < 0) return;
    ++pos;
    for (;;) {
        S_CHATROOMENTRY room;
        QString* fields[3] = {&room.first, &room.second, &room.third};
        bool complete = true;
        for (QString* field : fields) {
            const qsizetype tab = text.indexOf(QLatin1Char('\t'), pos);
            if (tab < 0) {
                complete = false;
                break;
            }
            *field = text.mid(pos, tab - pos);
            pos = tab + 1;
        }
        const qsizetype end = complete ? text.indexOf(QLatin1Char('\n'), pos) : -1;
        // Ends the loop at the end of the text as well as at a room that is cut off; rooms
        // completed before it have already been added.
        if (end < 0) return;
        room.number = LeadingInt(text.mid(pos, end - pos));
        pos = end + 1;
        rooms.push_back(room);
    }
}
