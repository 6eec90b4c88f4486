/*
 * Orders leave here by two roads. SendOrders puts the header before the lines, queues the message
 * with the transport and, once it is queued, posts a marked line to the turn. PostOrders hands
 * text to the writer thread, which calls back into AddOrders to import it under the database's
 * lock and then tells the game through the added and written callbacks. The databases are looked
 * up anew in each call, so a turn that is not open yields false instead of being opened here.
 */
#include "client/document/DocumentOrders.h"

#include <QDateTime>

#include "client/document/DocumentRaces.h"
#include "client/document/DocumentSelection.h"
#include "client/foundation/Text.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/orders/OrderImporter.h"

namespace {
// The pattern must take five ints in the order month, day, year, hour, minute. An invalid time
// still gives a line: date zeros and -1 for hour and minute, so "%02d/%02d/%04d %02d:%02d" becomes
// "00/00/0000 -1:-1".
std::u16string Stamp(const char* pattern, const QDateTime& t) {
    QString text;
    if (t.isValid())
        text = QString::asprintf(pattern, t.date().month(), t.date().day(), t.date().year(), t.time().hour(),
                                 t.time().minute());
    else
        text = QString::asprintf(pattern, 0, 0, 0, -1, -1);
    return text.toStdU16String();
}
// Every line break (CR LF, CR or LF) as CR LF: the player's text may mix them.
std::u16string NormalizeLineBreaks(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            // Skips the LF of a pair so that it is not counted as a second break: "a\r\nb\rc\n"
            // becomes "a\r\nb\r\nc\r\n".
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += u"\r\n";
        } else if (text[i] == u'\n') {
            out += u"\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}
bool EndsWithLineBreak(const std::u16string& text) {
    return !text.empty() && (text.back() == u'\n' || text.back() == u'\r');
}
}  // namespace

// The writer's thread starts while m_Writer is being constructed, and its callbacks use the
// members through this. They must therefore be initialised before it, which the order of
// declaration in the class ensures.
CDocumentOrders::CDocumentOrders(IDocumentHost& host, const CDocumentRaces& races, const CDocumentSelection& selection,
                                 S_GAME game)
    : m_Host(host),
      m_Races(races),
      m_Selection(selection),
      m_Game(std::move(game)),
      m_Writer([this](const S_GAMEKEY& key, const std::u16string& text) { AddOrders(key, text); },
               [this](const char* what) {
                   m_Host.WriteLog(QStringLiteral("! Unhandled exception in the order writer of %1: %2")
                                       .arg(QString::fromStdU16String(m_Game.name()), QString::fromLocal8Bit(what)));
               }) {}

std::u16string CDocumentOrders::FormatMarkedLine(const QDateTime& localTime) {
    return Stamp("# -------- Marked to send at %02d/%02d/%04d %02d:%02d --------", localTime);
}

std::u16string CDocumentOrders::FormatSentLine(const QDateTime& localTime) {
    return Stamp("# ---------- Sent at %02d/%02d/%04d %02d:%02d ----------", localTime);
}

bool CDocumentOrders::IsSentMarker(const std::u16string& line) {
    // The searched part is the tail of the dashes in FormatSentLine, so the two must change
    // together. A line from FormatMarkedLine does not match, because "Marked to send at" stands
    // after its dashes.
    return !line.empty() && line[0] == u'#' && line.find(u"-- Sent at ") != std::u16string::npos;
}

std::u16string CDocumentOrders::FormatOrderHeader(const S_GAMEKEY& key) const {
    const std::optional<std::u16string> password = m_Races.PasswordOf(key.raceName);
    // Only an unlisted race gives an empty header. A listed race without a password still gets
    // one, with nothing between the blanks, and QueueOrdersMessage turns that case away itself.
    if (!password) return {};
    return QStringLiteral("#order %1 %2 turn %3\r\n")
        .arg(WStringToCString(m_Game.name()), WStringToCString(*password))
        .arg(unsigned(key.turn))
        .toStdU16String();
}

bool CDocumentOrders::GetOrderLines(S_GAMEKEY& key, std::vector<S_ORDERLINE>& lines) const {
    // The key is an output: whatever the caller passed is replaced by the shown turn, even when
    // the call then returns false.
    key = m_Selection.Key();
    auto registry = m_Game.gameData();
    if (!registry) return false;
    auto db = registry->Find(key);
    if (!db) return false;
    // Waits for a database that is at work, for instance while the writer imports into it.
    CObjectLock lock(db.Get());
    return db->GetOrders(lines);
}

ESendResult CDocumentOrders::QueueOrdersMessage(const S_GAMEKEY& key, const std::u16string& message, int option) {
    const std::u16string header = FormatOrderHeader(key);
    if (header.empty()) {
        m_Host.WriteLog(QStringLiteral("! The race %1 is not in the race list of %2: its orders were not sent")
                            .arg(WStringToCString(key.raceName), WStringToCString(m_Game.name())));
        return ESendResult::RaceNotListed;
    }
    S_TRANSPORT_RACE_INFORMATION info;
    info.race = key.raceName;
    info.password = m_Races.PasswordOf(key.raceName).value_or(std::u16string());
    info.turn = key.turn;
    info.section = key.revision;
    // Checked apart from the header, so that the caller can tell a race without a password from
    // one that is not listed.
    if (info.password.empty()) {
        m_Host.WriteLog(QStringLiteral("! The race %1 of %2 has no password yet: its orders were not sent")
                            .arg(WStringToCString(key.raceName), WStringToCString(m_Game.name())));
        return ESendResult::NoPassword;
    }
    IDocumentTransport* transport = m_Host.Transport();
    // A host without a transport ends the same way as a transport that refuses the message: a log
    // line and NotQueued.
    if (!transport || !transport->AddToSendQueue(m_Game.name(), info, header + message, u"", 0, option)) {
        m_Host.WriteLog(QStringLiteral("! The orders of %1 for turn %2 could not be queued for sending")
                            .arg(WStringToCString(key.raceName))
                            .arg(key.turn));
        return ESendResult::NotQueued;
    }
    return ESendResult::Queued;
}

ESendResult CDocumentOrders::SendOrders(const S_GAMEKEY& key, const std::u16string& lines) {
    // "#end" is appended directly, so the lines must end in a line break or be empty; otherwise it
    // would join the last order. EndLines brings a text into that form.
    const ESendResult result = QueueOrdersMessage(key, lines + u"#end\r\n", 0);
    // The marked line goes the way of every line: the game's order writer adds it (the
    // send commands run on the UI thread, which never locks the turn).
    if (result == ESendResult::Queued) PostOrders(key, FormatMarkedLine(QDateTime::currentDateTime()));
    return result;
}

// Calls added but not written, which is kept for lines that went through AddOrders.
void CDocumentOrders::WakeDocumentThread(const S_GAMEKEY& key) { m_Game.added(key); }

bool CDocumentOrders::AddOrders(const S_GAMEKEY& key, const std::u16string& text) {
    auto registry = m_Game.gameData();
    if (!registry) return false;
    auto db = registry->Find(key);
    // Only the database is needed from here on, so the registry's reference is not held through
    // the wait for the lock and the import.
    registry.Release();
    if (!db) return false;
    bool ok;
    {
        CObjectLock lock(db.Get());
        ok = COrderImporter::ImportOrders(*db, text);
    }
    // Both callbacks run after the database's lock is released and also when the import returned
    // false.
    m_Game.added(key);
    m_Game.written();
    return ok;
}

bool CDocumentOrders::PostOrders(const S_GAMEKEY& key, const std::u16string& text) {
    if (text.empty()) return false;
    auto registry = m_Game.gameData();
    // This look-up only gives the caller an early answer. AddOrders looks the database up again
    // when the text's turn comes, and nothing is imported if it is no longer open by then.
    if (!registry || !registry->Find(key)) return false;
    return m_Writer.Post(key, text);
}

bool CDocumentOrders::FlushOrders(uint32_t timeoutMs) { return m_Writer.Flush(timeoutMs); }

std::u16string CDocumentOrders::EndLines(const std::u16string& text) {
    std::u16string out = NormalizeLineBreaks(text);
    // An empty text stays empty, while "a\nb" becomes "a\r\nb\r\n".
    if (!out.empty() && !EndsWithLineBreak(out)) out += u"\r\n";
    return out;
}
