// The document's side of the road of orders: the race list with passwords,
// the orders message, the marked and sent lines, and adding lines to a turn's orders.
#include <QDateTime>

#include "client/document/ZELKDoc.h"
#include "client/foundation/Text.h"
#include "client/turndata/orders/OrderImporter.h"

namespace {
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

std::u16string CZELKDoc::FormatMarkedLine(const QDateTime& localTime) {
    return Stamp("# -------- Marked to send at %02d/%02d/%04d %02d:%02d --------", localTime);
}

std::u16string CZELKDoc::FormatSentLine(const QDateTime& localTime) {
    return Stamp("# ---------- Sent at %02d/%02d/%04d %02d:%02d ----------", localTime);
}

bool CZELKDoc::IsSentMarker(const std::u16string& line) {
    return !line.empty() && line[0] == u'#' && line.find(u"-- Sent at ") != std::u16string::npos;
}

std::u16string CZELKDoc::FormatOrderHeader(const S_GAMEKEY& key) const {
    const std::optional<std::u16string> password = m_Races.PasswordOf(key.raceName);
    if (!password) return {};
    return QStringLiteral("#order %1 %2 turn %3\r\n")
        .arg(WStringToCString(GetGameName()), WStringToCString(*password))
        .arg(unsigned(key.turn))
        .toStdU16String();
}

std::u16string CZELKDoc::GetRacePassword(const std::u16string& race) const {
    return m_Races.PasswordOf(race).value_or(std::u16string());
}

std::u16string CZELKDoc::GetRaceByPassword(const std::u16string& password) const {
    return m_Races.RaceByPassword(password);
}

bool CZELKDoc::AddRace(const std::u16string& race) {
    S_RACEENTRY entry;
    entry.info.race = race;  // no password until the player gives one
    return m_Races.Add(entry);
}

bool CZELKDoc::SetRacePassword(const std::u16string& race, const std::u16string& password) {
    return m_Races.SetPassword(race, password);
}

bool CZELKDoc::GetOrderLines(S_GAMEKEY& key, std::vector<S_ORDERLINE>& lines) const {
    key = GetCurrentGameKey();
    auto registry = GetGameDBRegistry();
    if (!registry) return false;
    auto db = registry->Find(key);
    if (!db) return false;
    CObjectLock lock(db.Get());
    return db->GetOrders(lines);
}

std::u16string CZELKDoc::BuildSendText(const std::vector<S_ORDERLINE>& lines, bool newOnly) {
    size_t first = 0;
    if (newOnly)
        for (size_t i = lines.size(); i-- > 0;)
            if (IsSentMarker(lines[i].line)) {
                first = i + 1;
                break;
            }
    std::u16string text;
    for (size_t i = first; i < lines.size(); ++i) {
        std::u16string line = lines[i].line;
        while (!line.empty() && (line.back() == u'\r' || line.back() == u'\n')) line.pop_back();
        text += line + u"\r\n";
    }
    return text;
}

bool CZELKDoc::CanSendOrders(bool newOnly) const {
    S_GAMEKEY key;
    std::vector<S_ORDERLINE> lines;
    GetOrderLines(key, lines);
    if (!newOnly) return !lines.empty();
    return !BuildSendText(lines, true).empty();
}

ESendResult CZELKDoc::SendCurrentOrders(bool newOnly) {
    S_GAMEKEY key;
    std::vector<S_ORDERLINE> lines;
    GetOrderLines(key, lines);
    return SendOrders(BuildSendText(lines, newOnly));
}

ESendResult CZELKDoc::QueueOrdersMessage(const S_GAMEKEY& key, const std::u16string& message, int option) {
    const std::u16string header = FormatOrderHeader(key);
    if (header.empty()) {
        m_Host.WriteLog(QStringLiteral("! The race %1 is not in the race list of %2: its orders were not sent")
                            .arg(WStringToCString(key.raceName), WStringToCString(GetGameName())));
        return ESendResult::RaceNotListed;
    }
    S_TRANSPORT_RACE_INFORMATION info;
    info.race = key.raceName;
    info.password = GetRacePassword(key.raceName);
    info.turn = key.turn;
    info.section = key.revision;
    if (info.password.empty()) {
        m_Host.WriteLog(QStringLiteral("! The race %1 of %2 has no password yet: its orders were not sent")
                            .arg(WStringToCString(key.raceName), WStringToCString(GetGameName())));
        return ESendResult::NoPassword;
    }
    IDocumentTransport* transport = m_Host.Transport();
    if (!transport || !transport->AddToSendQueue(GetGameName(), info, header + message, u"", 0, option)) {
        m_Host.WriteLog(QStringLiteral("! The orders of %1 for turn %2 could not be queued for sending")
                            .arg(WStringToCString(key.raceName))
                            .arg(key.turn));
        return ESendResult::NotQueued;
    }
    return ESendResult::Queued;
}

ESendResult CZELKDoc::SendOrders(const std::u16string& lines) { return SendOrders(GetCurrentGameKey(), lines); }

ESendResult CZELKDoc::SendOrders(const S_GAMEKEY& key, const std::u16string& lines) {
    const ESendResult result = QueueOrdersMessage(key, lines + u"#end\r\n", 0);
    // The marked line goes the way of every line: the game's order writer adds it (the
    // send commands run on the UI thread, which never locks the turn).
    if (result == ESendResult::Queued) PostOrders(key, FormatMarkedLine(QDateTime::currentDateTime()));
    return result;
}

void CZELKDoc::WakeDocumentThread(const S_GAMEKEY& key) {
    OnOrdersAdded(key);
    m_Refresh.QueueFullRefresh();
}

bool CZELKDoc::AddOrders(const S_GAMEKEY& key, const std::u16string& text) {
    auto registry = GetGameDBRegistry();
    if (!registry) return false;
    auto db = registry->Find(key);
    registry.Release();
    if (!db) return false;
    bool ok;
    {
        CObjectLock lock(db.Get());
        ok = COrderImporter::ImportOrders(*db, text);
    }
    OnOrdersAdded(key);
    m_Refresh.QueueFullRefresh();
    PostToUi([](IDocumentUi& ui) { ui.TurnDataChanged(); });
    m_Host.OrdersChanged(this);
    return ok;
}

bool CZELKDoc::PostOrders(const S_GAMEKEY& key, const std::u16string& text) {
    if (text.empty()) return false;
    auto registry = GetGameDBRegistry();
    if (!registry || !registry->Find(key)) return false;
    return m_OrderWriter.Post(key, text);
}

bool CZELKDoc::FlushOrders(uint32_t timeoutMs) { return m_OrderWriter.Flush(timeoutMs); }

std::u16string CZELKDoc::ComposeAIMessage(const std::u16string& orders) {
    std::u16string text = NormalizeLineBreaks(orders);
    if (!text.empty() && !EndsWithLineBreak(text)) text += u"\r\n";
    return text + u"#finish\r\n#end\r\n";
}

void CZELKDoc::StoreAndSendAIOrders(const S_GAMEKEY& key, const S_AISETTINGS& settings, const std::u16string& orders) {
    if (m_RunnerStopEvent.IsSet()) return;
    std::u16string stored = NormalizeLineBreaks(orders);
    if (!stored.empty() && !EndsWithLineBreak(stored)) stored += u"\r\n";
    // Through the game's order writer like the lines of the windows; the runner waits
    // for it (it is no UI thread), so the job ends with its lines in the turn.
    if (!stored.empty()) PostOrders(key, stored);
    if (settings.AutoRun && QueueOrdersMessage(key, ComposeAIMessage(orders), 1) == ESendResult::Queued)
        PostOrders(key, FormatMarkedLine(QDateTime::currentDateTime()));
    FlushOrders();
}
