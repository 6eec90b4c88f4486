/*
 * Fills a CGraphModel with one of two charts that compare races in the document's current turn.
 * Redraw picks the chart by the mode stored in the document's summaries; each drawing method finds
 * the turn's database, copies the per-race figures out under its lock and builds the model from
 * that copy. The mode and the chosen races live in the document, so the setters mark it modified
 * when a value really changes. Nothing is kept here between calls.
 */
#include "client/objectviews/RacesGraphCore.h"

#include <QColor>
#include <cmath>
#include <map>

#include "client/document/DocumentDescriptions.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentSelection.h"
#include "client/document/DocumentSummaries.h"
#include "client/document/GameParts.h"
#include "client/foundation/FontsAndColors.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/Text.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/tools/RaceLists.h"

namespace {

// The graph is drawn by the window library; this core only needs a stored colour as a QColor.
QColor ColorFromRef(COLORREF c) { return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }

QColor RaceColor(const CGameParts& document, const std::u16string& race) {
    return ColorFromRef(document.Descriptions().GetRaceColors(race, true).colors[0]);
}

// The database of the document's current turn, null when it is not open.
AUTO::CSmartPtr<CGameDB> CurrentDatabase(const CGameParts& document, S_GAMEKEY& key) {
    // The key is filled in even when no database comes back; the drawing methods use it afterwards
    // for the main race and the turn number in the caption.
    key = document.Selection().Key();
    AUTO::CSmartPtr<CGameDBRegistry> registry = document.GameData().Registry();
    if (!registry) return {};
    return registry->Find(key);
}

}  // namespace

CRacesGraphCore::S_COLORS CRacesGraphCore::ProgramColors(const CDisplaySettings* display) {
    // Without display settings the map is empty, so each lookup below falls through to
    // DefaultColor, and to white when that has no entry either.
    const std::map<int32_t, S_COLORITEM> colors = display ? display->colors.All() : std::map<int32_t, S_COLORITEM>{};
    auto color = [&colors](int32_t id) {
        auto it = colors.find(id);
        if (it != colors.end()) return ColorFromRef(it->second.screen);
        const std::optional<S_COLORITEM> item = DefaultColor(id);
        return item ? ColorFromRef(item->screen) : QColor(Qt::white);
    };
    return S_COLORS{color(kTopColor), color(kBottomColor), color(kOthersColor)};
}

void CRacesGraphCore::Initialize(CGraphModel& model, const S_COLORS& colors) {
    model.SetTitleLayout(CGraphModel::kTitleAndCaption);
    model.SetBackground(colors.top, colors.bottom);
}

void CRacesGraphCore::Redraw(CGraphModel& model, CGameParts& document, const QColor& others) {
    switch (Mode(document)) {
        case MODE_VOTES:
            DrawVotes(model, document, others);
            break;
        case MODE_PLANETS:
            DrawPlanets(model, document);
            break;
        default:
            break;
    }
}

int CRacesGraphCore::Percent(float votes, float total) {
    // Without any votes the shares mean nothing: every chosen race counts 0 and "Others" takes the pie.
    if (!(total > 0) || !std::isfinite(total)) return 0;
    // Adding 0.5 before the cut to int rounds to the nearest whole number: 1 vote of 3 gives 33.83
    // and so 33, 2 of 3 give 67.17 and so 67.
    return int(double(votes) / double(total) * 100.0 + 0.5);
}

void CRacesGraphCore::DrawVotes(CGraphModel& model, CGameParts& document, const QColor& others) {
    model.SetKind(CGraphModel::KIND_PIE);
    S_GAMEKEY key;
    AUTO::CSmartPtr<CGameDB> db = CurrentDatabase(document, key);
    if (!db) return;
    const std::vector<std::u16string> races = ShownRaces(document, key);
    std::map<std::u16string, float> votes;
    float total = 0;
    {
        // The lock covers just the copy into votes and total; colours and segments are worked out
        // after it is released.
        CObjectLock<CGameDB> lock(db.Get());
        total = GetRacePopulations(*db, votes);
    }
    int sum = 0;
    for (const std::u16string& race : races) {
        auto it = votes.find(race);
        const int percent = Percent(it == votes.end() ? 0.0f : it->second, total);
        model.AddPieSegment(RaceColor(document, race), percent, WStringToCString(race));
        sum += percent;
    }
    // Each share is rounded on its own, so the sum can miss 100. Three equal thirds give 33 + 33 +
    // 33 = 99 and leave 1 for "Others"; shares of 12.5, 12.5 and 75 give 13 + 13 + 75 = 101, where
    // this test keeps a negative segment out.
    if (sum <= 99) model.AddPieSegment(others, 100 - sum, QStringLiteral("Others"));
    model.SetTitle(QStringLiteral("Votes"));
    model.SetCaption(QString::asprintf("Main race: %s, current turn: %d, total votes: %.02f",
                                       WStringToCString(key.raceName).toUtf8().constData(), int(key.turn),
                                       double(total)));
}

void CRacesGraphCore::DrawPlanets(CGraphModel& model, CGameParts& document) {
    model.SetKind(CGraphModel::KIND_BARS);
    S_GAMEKEY key;
    AUTO::CSmartPtr<CGameDB> db = CurrentDatabase(document, key);
    if (!db) return;
    const std::vector<std::u16string> races = ShownRaces(document, key);
    std::map<std::u16string, int> planets;
    {
        CObjectLock<CGameDB> lock(db.Get());
        GetRacePlanetCounts(*db, planets);
    }
    model.AddBarGroup(QString());
    for (const std::u16string& race : races) {
        const int series = model.AddBarSeries(WStringToCString(race), RaceColor(document, race));
        auto it = planets.find(race);
        // A race that the counts do not mention still keeps its series, with the value 0.
        model.SetBarValue(series, 1, it == planets.end() ? 0 : it->second);
    }
    model.SetTitle(QStringLiteral("Planets number"));
    model.SetCaption(QString::asprintf("Main race: %s, current turn: %d",
                                       WStringToCString(key.raceName).toUtf8().constData(), int(key.turn)));
}

int CRacesGraphCore::Mode(const CGameParts& document) { return document.Summaries().m_nRacesGraphMode; }

void CRacesGraphCore::SetMode(CGameParts& document, int mode) {
    // Setting the mode that is already stored must not mark the document as modified.
    if (document.Summaries().m_nRacesGraphMode == mode) return;
    document.Summaries().m_nRacesGraphMode = mode;
    document.SetModifiedFlag();
}

std::vector<std::u16string> CRacesGraphCore::ChosenRaces(const CGameParts& document) {
    return {document.Summaries().m_RacesGraphRaces.begin(), document.Summaries().m_RacesGraphRaces.end()};
}

// The fallback goes only into the returned copy; the document's own list stays empty until
// SetChosenRaces fills it.
std::vector<std::u16string> CRacesGraphCore::ShownRaces(const CGameParts& document, const S_GAMEKEY& key) {
    std::vector<std::u16string> races = ChosenRaces(document);
    // Until races are chosen the chart shows the main race: a pie of "Others"
    // alone would say the player has no votes at all.
    if (races.empty() && !key.raceName.empty()) races.push_back(key.raceName);
    return races;
}

void CRacesGraphCore::SetChosenRaces(CGameParts& document, const std::vector<std::u16string>& races) {
    const std::list<std::u16string> list(races.begin(), races.end());
    // The lists are compared in order, so the same races in another order count as a change.
    // CRacesSelectorCore::Apply passes its names sorted, which keeps that order steady.
    if (document.Summaries().m_RacesGraphRaces == list) return;
    document.Summaries().m_RacesGraphRaces = list;
    document.SetModifiedFlag();
}
