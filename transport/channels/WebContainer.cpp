/*
 * Runs checks of one game's races against a web access point and turns what arrives into local
 * files and marks in the game's index. CheckRaces takes the races in turn; CheckRace reads the
 * context, then fetches older reports, the current turn or its preps, and the messages, with Post
 * sending each request. An item is marked only after its answer was written or found empty, so
 * what failed stays unrecorded. The error counts are static and guarded by one lock, because they
 * are shared between containers and outlive them.
 */
#include "transport/channels/WebContainer.h"

#include <QFile>
#include <map>
#include <mutex>

#include "transport/core/Transport.h"
#include "transport/core/TransportMessage.h"
#include "transport/core/WebPostForm.h"

namespace {

const QString kDirectSection = QStringLiteral("Direct");
constexpr const char* kPasswordField = "PASSWORD";

std::mutex g_errorsLock;
std::map<std::pair<QString, QString>, int> g_webAccessErrors;

// The text is decoded before it is cut, so the limit of 4096 counts QString characters and can't
// split a UTF-8 sequence.
void LogException(const std::exception& e) {
    CTransport::SendTransportNotifyMessage(QStringLiteral("! %1\n").arg(QString::fromUtf8(e.what()).left(4096)));
}

}  // namespace

CWebContainer::CWebContainer(const S_TRANSPORT_WEB& web, const QString& game, const S_TRANSPORT_CONNECTION_MODE& mode)
    : m_proxy(web), m_game(game), m_url(web.GetURL()), m_races(mode.Races) {}

// The thread calls this class's overrides and uses its members, so it has to be stopped here: when
// the base destructor runs, m_cancel and m_races are already gone.
CWebContainer::~CWebContainer() {
    if (IsRunning()) Stop(CTransport::StopTimeoutMs());
}

int CWebContainer::AccessErrors(const QString& url, const QString& game) {
    std::lock_guard lock(g_errorsLock);
    // find is used because operator[] would add an entry just for asking; a pair that was never
    // counted reads as 0.
    const auto it = g_webAccessErrors.find({url, game});
    return it == g_webAccessErrors.end() ? 0 : it->second;
}

void CWebContainer::ResetAccessErrors() {
    std::lock_guard lock(g_errorsLock);
    g_webAccessErrors.clear();
}

// Game, race and password go with each request, then the caller's own fields. The form holds a
// pointer to m_cancel, which OnStopRequested sets, so a stop can reach a transfer while Submit is
// still waiting.
std::string CWebContainer::Post(const S_TRANSPORT_RACE_INFORMATION& race, const char* key,
                                const std::vector<std::pair<std::string, QString>>& fields) {
    AUTO::CWebPostForm form(m_proxy, AUTO::CWebPostForm::RequestUrl(m_url, QString::fromLatin1(key)));
    form.SetCancel(&m_cancel);
    form.SetField("GAME", m_game);
    form.SetField("RACE", race.Race);
    form.SetField(kPasswordField, race.Password);
    for (const auto& [name, value] : fields) form.SetField(name, value);
    return form.Submit();
}

void CWebContainer::CheckRaces() {
    for (const S_TRANSPORT_RACE_INFORMATION& race : m_races) {
        if (StopEvent().IsSet()) return;
        // This value stays when CheckRace throws, so the failure of one race is logged and the
        // next race is still checked. Of the steps only StepStop ends the whole check.
        Step step = StepFailed;
        try {
            step = CheckRace(race);
        } catch (const CTransportXmlError& e) {
            CTransport::SendTransportNotifyMessage(
                QStringLiteral("! Code = %1 Code meaning = %2\n")
                    .arg(QString::number(e.Code(), 16).rightJustified(8, '0'), QStringLiteral("Invalid pointer")));
        } catch (const std::exception& e) {
            LogException(e);
        }
        if (step == StepStop) return;
    }
}

CWebContainer::Step CWebContainer::CheckRace(const S_TRANSPORT_RACE_INFORMATION& race) {
    const CXMLContextParser context(Post(race, "?get=context", {}));
    if (!context.IsGood()) {
        CTransport::SendTransportNotifyMessage(context.GetErrorText());
        bool notice = false;
        {
            std::lock_guard lock(g_errorsLock);
            int& count = g_webAccessErrors[{m_url, m_game}];
            // Errors 1 to 5 are only counted; the sixth makes 6, sets the count back to 0 and asks
            // for a notice. The notice goes out after the lock is released, since a handler that
            // called AccessErrors on this thread would otherwise block on it.
            if (++count > 5) {
                count = 0;
                notice = true;
            }
        }
        if (notice) CTransport::SendNotifyInvalidConfigurationAbout(m_url, m_game);
        return StepDone;
    }
    {
        std::lock_guard lock(g_errorsLock);
        g_webAccessErrors[{m_url, m_game}] = 0;
    }
    std::shared_ptr<CStorageIndex> index = CTransport::GetInstance()->ReceivingStorage(m_game);
    if (!index || !index->IsOpen()) return StepDone;

    if (!context.Invitation.isEmpty() && !index->IsMessageMarked(kDirectSection, context.Invitation))
        GetMessages(race, {context.Invitation}, *index);

    const auto record = [&](S_WEB_FILE_ANSWER::Outcome outcome, int turn) {
        if (outcome == S_WEB_FILE_ANSWER::Written) index->MarkTurn(race.Race, turn);
        if (outcome == S_WEB_FILE_ANSWER::Empty) index->MarkTurnEmpty(race.Race, turn);
    };
    // Turns below the access point's range are not asked for.
    const int first = std::max(0, context.RangeFirst);
    // The end is exclusive. With turn 5 and range 2:5 the loop asks for 2, 3 and 4; with range
    // 0:10 the end is 6 and the loop itself skips 5, which is handled below. An unreadable range
    // leaves both bounds at 0, so no older turn is asked for.
    const int end = std::min(context.Turn + 1, context.RangeLast);
    for (int t = first; t < end; ++t) {
        if (t == context.Turn || index->IsTurnMarked(race.Race, t)) continue;
        if (StopEvent().IsSet()) return StepStop;
        const auto outcome = GetFile(race, "?get=report", t, -1);
        // Broken ends only the older reports: the current turn and the messages are still tried.
        if (outcome == S_WEB_FILE_ANSWER::Broken) break;
        record(outcome, t);
    }
    // A negative Prep means the context named none, so the turn's report is asked for. Otherwise
    // the preps from 0 up to and including Prep are: Prep 2 asks for 0, 1 and 2.
    if (context.Prep < 0) {
        if (context.Turn >= 0 && !index->IsTurnMarked(race.Race, context.Turn)) {
            const auto outcome = GetFile(race, "?get=report", context.Turn, -1);
            if (outcome == S_WEB_FILE_ANSWER::Broken) return StepStop;
            record(outcome, context.Turn);
        }
    } else {
        for (int p = 0; p <= context.Prep; ++p) {
            if (index->IsPrepMarked(race.Race, context.Turn, p)) continue;
            if (StopEvent().IsSet()) return StepStop;
            const auto outcome = GetFile(race, "?get=prep", context.Turn, p);
            if (outcome == S_WEB_FILE_ANSWER::Broken) break;
            // A prep that brought no file is asked for again.
            if (outcome == S_WEB_FILE_ANSWER::Written) index->MarkPrep(race.Race, context.Turn, p);
        }
    }
    QStringList names = context.FileNames();
    index->GetMessageNames(names);
    // GetMessages does not look at the marks, so a name listed twice, say as a result and a
    // broadcast, would be handed over twice without this.
    names.removeDuplicates();
    GetMessages(race, names, *index);
    return StepDone;
}

S_WEB_FILE_ANSWER::Outcome CWebContainer::GetFile(const S_TRANSPORT_RACE_INFORMATION& race, const char* key, int turn,
                                                  int prep) {
    std::vector<std::pair<std::string, QString>> fields{{"TURN", QString::number(turn)}};
    if (prep >= 0) fields.emplace_back("PREP", QString::number(prep));
    S_WEB_FILE_ANSWER answer;
    answer.Parse(Post(race, key, fields));
    if (!answer.IsGood()) {
        CTransport::SendTransportNotifyMessage(answer.GetErrorText());
        return S_WEB_FILE_ANSWER::Broken;
    }
    QString path;
    // The empty name makes WriteFile take the first file element of the answer.
    const auto outcome = answer.WriteFile(QString(), CDirectBodyDecoder::Report, path);
    if (outcome == S_WEB_FILE_ANSWER::Written && CTransport::GetInstance()->IsClosed(m_game)) {
        // The player closed the game while it came: neither handed over nor counted.
        QFile::remove(path);
        return S_WEB_FILE_ANSWER::Broken;
    }
    if (outcome == S_WEB_FILE_ANSWER::Written) CTransport::OpenFile(path);
    if (outcome == S_WEB_FILE_ANSWER::Broken)
        CTransport::SendTransportNotifyMessage(
            QStringLiteral(
                "! %1: The access point's file for turn %2 could not be read; it is asked for again later.\n")
                .arg(m_game, QString::number(turn)));
    return outcome;
}

// All usable names go out in one request, joined by line feeds. The loop then goes by the
// requested names, so a file element nobody asked for is ignored. False means a bad answer or a
// game closed meanwhile.
bool CWebContainer::GetMessages(const S_TRANSPORT_RACE_INFORMATION& race, const QStringList& names,
                                CStorageIndex& index) {
    QStringList safe;
    for (const QString& name : names) {
        if (IsSafeRemoteName(name))
            safe << name;
        else
            CTransport::SendTransportNotifyMessage(
                QStringLiteral("! %1: The access point listed a message name that can't be used.\n").arg(m_game));
    }
    S_WEB_FILE_ANSWER answer;
    answer.Parse(Post(race, "?get=message", {{"ID", safe.join(QLatin1Char('\n'))}}));
    if (!answer.IsGood()) {
        CTransport::SendTransportNotifyMessage(answer.GetErrorText());
        return false;
    }
    for (const QString& name : safe) {
        QString path;
        const auto outcome = answer.WriteFile(name, CDirectBodyDecoder::Message, path);
        // Each message is recorded right after it was handed over, so an
        // interruption never hands one over twice.
        if (outcome == S_WEB_FILE_ANSWER::Written && CTransport::GetInstance()->IsClosed(m_game)) {
            QFile::remove(path);
            return false;
        }
        if (outcome == S_WEB_FILE_ANSWER::Written) {
            S_TRANSPORT_MESSAGE message(m_game, race.Race, path, name);
            CTransport::OpenMail(message);
        }
        // An empty message is recorded like one handed over; a broken one stays unmarked.
        if (outcome != S_WEB_FILE_ANSWER::Broken) index.MarkMessage(kDirectSection, name);
    }
    return true;
}
