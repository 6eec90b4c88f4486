// The web game interface of CTransport: game lists, join requests and their
// state, and the upload of queued orders and messages.
#include <exception>

#include "transport/core/Transport.h"
#include "transport/core/WebAnswer.h"
#include "transport/core/WebPostForm.h"

namespace {

// The name of the race password's field in every request.
constexpr const char* kPasswordField = "PASSWORD";

// The text is read as UTF-8 and cut to 4096 characters, which keeps the log line bounded however
// long the exception's message is.
void LogException(const std::exception& e) {
    CTransport::SendTransportNotifyMessage(QStringLiteral("! %1\n").arg(QString::fromUtf8(e.what()).left(4096)));
}

// Posts a status request; false (logged) when the request failed.
bool PostStatus(const S_TRANSPORT_WEB& web, const S_WEBGAME_BASIC& request, const char* key,
                const std::map<std::string, QString>& extra, S_WEB_ANSWER& answer) {
    // Building the form, sending it and parsing the reply share one try, so whatever they throw
    // becomes one log line and false. After false the contents of answer must not be used.
    try {
        AUTO::CWebPostForm form(web, AUTO::CWebPostForm::RequestUrl(request.URL, QString::fromLatin1(key)));
        form.SetField("GAME", request.Game);
        form.SetField("RACE", request.Race);
        form.SetField(kPasswordField, request.Password);
        // These come after the fixed fields and SetField replaces a value of the same name, so an
        // extra called GAME, RACE or PASSWORD would override the one set above.
        for (const auto& [name, value] : extra) form.SetField(name, value);
        answer.Parse(form.Submit());
        return true;
    } catch (const std::exception& e) {
        LogException(e);
        return false;
    }
}

}  // namespace

// Asks the access points one after another and calls back once per good answer. The result is 0 as
// soon as one request threw; a point that answered with an error is logged but leaves it at 1.
int CTransport::QueryGameInfo(const S_TRANSPORT_WEB& web, CEvent& stop, const WebGamesCallback& callback) {
    int result = 1;
    for (const auto& [name, point] : web.Points) {
        // The stop event is looked at only between points, so a request already under way ends
        // first.
        if (stop.IsSet()) break;
        if ((point.State != 0 && point.State != 1) || point.Server.isEmpty()) continue;
        S_WEBGAMES_ANSWER answer;
        try {
            AUTO::CWebPostForm form(web, AUTO::CWebPostForm::RequestUrl(point.Server, QStringLiteral("?get=games")));
            answer.Parse(form.Get(), point.Server);
        } catch (const std::exception& e) {
            // One access point that cannot be reached does not hide the others.
            LogException(e);
            // The failure is remembered while the loop goes on: with three points and the second
            // unreachable, the callback can still run twice and the result is 0.
            result = 0;
            continue;
        }
        // Logged before the check below, so skipped entries are reported even when the answer as a
        // whole is not good.
        if (answer.Skipped > 0)
            SendTransportNotifyMessage(QStringLiteral("! [%1] %2 game(s) of the list could not be read.\n")
                                           .arg(answer.Signature, QString::number(answer.Skipped)));
        if (!answer.IsGood()) {
            SendTransportNotifyMessage(answer.GetListErrorText());
            continue;
        }
        // A fresh list for each point: the callback gets the games of one point per call, not a
        // growing total.
        std::vector<S_WEBGAME_DESCRIPTION> list;
        answer.GetDescriptions(list);
        if (callback) callback(list);
    }
    return result;
}

// Returns 1 whenever an answer was received, also when it was an error or a rejection; only the
// callback tells that the request is now waiting.
int CTransport::JoinToGame(const S_TRANSPORT_WEB& web, const S_WEBGAME_JOINREQUEST& request,
                           const JoinCallback& callback) {
    S_WEB_ANSWER answer;
    if (!PostStatus(web, request, "?query=join",
                    {{"EMAIL", request.Email}, {"ENCODING", request.Encoding}, {"ACCPASS", request.AccPass}}, answer))
        return 0;
    if (!answer.IsGood()) {
        SendTransportNotifyMessage(answer.GetErrorText());
    } else if (answer.State(request.Game) == WebWaiting) {
        if (callback) callback(request);
    } else {
        SendTransportNotifyMessage(
            QStringLiteral("! Your request to the game \"%1\" has been rejected.").arg(request.Game));
    }
    return 1;
}

// An empty string means that the request failed or the answer was not good, and the reason has
// been logged by then.
QString CTransport::CheckWEBRequest(const S_TRANSPORT_WEB& web, const S_WEBGAME_BASIC& request) {
    S_WEB_ANSWER answer;
    if (!PostStatus(web, request, "?query=state", {}, answer)) return {};
    if (!answer.IsGood()) {
        SendTransportNotifyMessage(answer.GetErrorText());
        return {};
    }
    return WebStateText(answer.State(request.Game));
}

// Has three outcomes: empty when there was no good answer, "ok" when the game's state is WebOk,
// and "error" for every other state.
QString CTransport::RemoveWEBRequest(const S_TRANSPORT_WEB& web, const S_WEBGAME_BASIC& request) {
    S_WEB_ANSWER answer;
    if (!PostStatus(web, request, "?query=remove", {}, answer)) return {};
    if (!answer.IsGood()) {
        SendTransportNotifyMessage(answer.GetErrorText());
        return {};
    }
    return answer.State(request.Game) == WebOk ? QStringLiteral("ok") : QStringLiteral("error");
}

// True only if the access point gave a good answer and reports WebOk for this game; each other way
// out returns false, and most of them log first.
bool CTransport::SendWebMessage(const S_TRANSPORT_WEB& web, const S_MSG_OUTPUT& item) {
    const QString url = web.GetURL();
    if (url.isEmpty()) {
        SendTransportNotifyMessage(QStringLiteral("! In the game \"%1\" URL is invalid or empty.\n").arg(item.Game));
        return false;
    }
    S_WEB_ANSWER answer;
    try {
        AUTO::CWebPostForm form(web, AUTO::CWebPostForm::RequestUrl(url, QStringLiteral("?send=data")));
        form.SetField("GAME", item.Game);
        form.SetField("RACE", item.Race.Race);
        form.SetField(kPasswordField, item.Race.Password);
        // For a type that is neither orders nor message the field is still sent, as "TYPE=",
        // because empty narrow fields stay in the body.
        form.SetField("TYPE", item.Type == S_OUTPUTLINK::Orders    ? QStringLiteral("order")
                              : item.Type == S_OUTPUTLINK::Message ? QStringLiteral("mail")
                                                                   : QString());
        form.SetField("TURN", QString::number(item.Race.Turn));
        form.SetField("ID", GetInstance()->MachineId());
        // The text goes in as a wide field, so its code page is chosen when the body is built, and
        // an empty text leaves BODY out altogether.
        form.SetWideField("BODY", item.Text);
        answer.Parse(form.Submit());
    } catch (const std::exception& e) {
        LogException(e);
        return false;
    }
    if (!answer.IsGood()) {
        SendTransportNotifyMessage(answer.GetErrorText());
        return false;
    }
    return answer.State(item.Game) == WebOk;
}
