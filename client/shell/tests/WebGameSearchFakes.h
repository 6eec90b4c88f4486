#pragma once
// A fake set of web access points for the web game search's tests: each
// answers with games, cannot be reached or sends no game list; joins and
// withdrawals are recorded and answered as the test says.
#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "client/foundation/StringTable.h"
#include "client/shell/gamesearch/WebGameSearch.h"

namespace webfakes {

// The program's English texts of these ids, for windows whose pictures are looked at.
inline void SetStringsFromTable(std::initializer_list<int> ids) {
    QFile f(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml"));
    if (!f.open(QIODevice::ReadOnly)) return;
    const std::set<int> wanted(ids);
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("s")) continue;
        const int id = xml.attributes().value(QLatin1String("id")).toInt();
        const QString text = xml.readElementText();
        if (wanted.count(id)) CStringTable::Set(id, text);
    }
}

inline S_WEBSEARCHGAME Game(const char* signature, const char* name, const char* url = "http://ap/a.php") {
    S_WEBSEARCHGAME g;
    g.Signature = QString::fromUtf8(signature);
    g.Name = QString::fromUtf8(name);
    g.URL = QString::fromUtf8(url);
    return g;
}

class CFakeWebAccess : public IWebGameSearchAccess {
public:
    enum Kind { Answers, Unreachable, BadAnswer };
    struct S_POINT {
        QString name, url;
        Kind kind = Answers;
        std::vector<S_WEBSEARCHGAME> games;
    };
    // Join answers by game: 1 taken, 2 answered but not taken (rejected), 0 the exchange failed.
    std::map<QString, int> joinAnswers;
    // Withdrawal answers by game; missing: "ok".
    std::map<QString, QString> removeAnswers;
    // When set, a search waits for the cancel event before it answers.
    bool waitForCancel = false;

    void SetPoints(std::vector<S_POINT> points) {
        std::lock_guard lock(m);
        m_points = std::move(points);
    }
    S_WEBSEARCHRESULT QueryGames(CEvent& cancel, const GamesCallback& games,
                                 const ProgressCallback& progress) override {
        std::vector<S_POINT> points;
        {
            std::lock_guard lock(m);
            points = m_points;
            ++searches;
        }
        cv.notify_all();
        S_WEBSEARCHRESULT r;
        if (waitForCancel) cancel.Wait(20000);
        for (size_t i = 0; i < points.size(); ++i) {
            if (cancel.IsSet()) {
                r.cancelled = true;
                break;
            }
            ++r.asked;
            if (points[i].kind == Unreachable)
                r.unreachable << points[i].name;
            else if (points[i].kind == BadAnswer)
                r.badAnswers << points[i].name;
            else
                games(points[i].url, points[i].games);
            if (progress) progress(int(i) + 1, int(points.size()));
        }
        return r;
    }
    int Join(const S_JOINREQUEST& request, const std::function<void(const S_JOINREQUEST&)>& taken) override {
        int answer = 1;
        {
            std::lock_guard lock(m);
            joins.push_back(request);
            auto it = joinAnswers.find(request.Game);
            if (it != joinAnswers.end()) answer = it->second;
        }
        cv.notify_all();
        if (answer == 1) taken(request);
        return answer == 0 ? 0 : 1;
    }
    QString Remove(const S_WEBJOINREQUEST& request) override {
        std::lock_guard lock(m);
        removes.push_back(request);
        auto it = removeAnswers.find(request.Game);
        return it == removeAnswers.end() ? QStringLiteral("ok") : it->second;
    }
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), done);
    }

    std::mutex m;
    std::condition_variable cv;
    std::vector<S_JOINREQUEST> joins;
    std::vector<S_WEBJOINREQUEST> removes;
    int searches = 0;

private:
    std::vector<S_POINT> m_points;
};

}  // namespace webfakes
