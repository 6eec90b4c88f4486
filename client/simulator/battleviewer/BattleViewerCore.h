#pragma once
// The battle viewer's core: a loaded battle, its incredible shots, the
// placement of its sides across the view and the playback of its shot
// protocol salvo by salvo. No window and no timers: the view calls the tick
// operations from its timers and draws what the core holds. User-interface
// thread only.
//
// A salvo is the longest run of consecutive protocol lines of one attacker;
// an incredible shot (a heavy ship destroyed or captured although its
// attacker's side had little chance to pick it) always stands alone.
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "client/foundation/BattleVolley.h"
#include "client/simulator/battleviewer/BattleData.h"

struct S_SALVOTARGET {
    int32_t side = 0, group = 0;
    int32_t destroyed = 0;  // lines destroyed or captured
    int32_t shielded = 0;   // lines stopped by shields
};

struct S_SALVO {
    int32_t attackerSide = -1, attackerGroup = -1;
    std::vector<S_SALVOTARGET> targets;
    bool incredible = false;
};

// One incredible shot for the list of the viewer's bar.
struct S_INCREDIBLESHOT {
    size_t shot = 0;
    std::u16string attackerType, attackerRace, targetType, targetRace;
    double pickChance = 0;      // percent
    double hitProbability = 0;  // percent
    double both = 0;            // percent: the two together
};

// Where one side is drawn: its strip of the view and its orientation.
struct S_SIDEPLACE {
    QRectF strip;
    int orientation = 0;
    bool rowsByKind = true;
};

class CBattleViewerCore {
public:
    static constexpr float kMassThreshold = 40.0f;  // smallest target ship mass of an incredible shot
    static constexpr int kChanceThreshold = 10;     // percent: an incredible pick chance is below it
    static constexpr int kFlashTicks = 20;
    static constexpr int kSalvoTicks = 2;        // playback ticks a plain salvo stays drawn
    static constexpr int kIncredibleTicks = 10;  // and an incredible one
    static constexpr int kMargin = 20;
    static constexpr int kGap = 20;
    static constexpr int kMinWidth = 80;
    static constexpr float kMinScale = 0.01f;

    // Takes the battle: stops playback, goes back to the first shot and finds the incredible shots.
    void SetBattle(S_BATTLEDATA data);
    const S_BATTLEREQUEST& Request() const { return m_data.request; }
    const std::vector<S_VIEWERSIDE>& Sides() const { return m_data.sides; }
    std::vector<S_VIEWERSIDE>& Sides() { return m_data.sides; }
    const std::vector<S_VIEWERSHOT>& Shots() const { return m_data.shots; }
    const std::vector<S_INCREDIBLESHOT>& IncredibleShots() const { return m_incredible; }

    // Side extent across the view for a side index at a scale, with the
    // groups in rows by kind (true) or all in one row (false).
    using SideMeasure = std::function<double(size_t side, double scale, bool rowsByKind)>;
    // Places the sides in the client rectangle: even sides from the left,
    // odd sides (turned round) from the right. The scale shrinks by 5 % until
    // everything fits; when nothing fits (too narrow, too many sides) the
    // scale stays -1 and nothing but the background is drawn.
    void LayoutSides(const QRectF& client, const SideMeasure& measure);
    float Scale() const { return m_scale; }
    const std::vector<S_SIDEPLACE>& Places() const { return m_places; }

    // Playback commands of the bar, the menu and the keys.
    void PlayOrStop();  // play from the first shot, or stop
    void Rewind();      // first shot, full ships, stopped
    // One salvo; false when nothing was played (at the end).
    bool SingleStep();
    void Restart();  // first shot and full ships; playback goes on
    void ToEnd();    // every remaining salvo at once, then stopped
    void Stop();

    // The playback timer (every 200 ms while playing). True when the view must be redrawn.
    bool PlaybackTick();
    // The flash timer (every 100 ms). True when a counter changed.
    bool FlashTick();
    // The single-step timer: the salvo is hidden again. True when it was shown.
    bool HideTick();

    bool IsPlaying() const { return m_playing; }
    bool SalvoShown() const { return !m_hidden; }
    const S_SALVO& Salvo() const { return m_salvo; }
    size_t Position() const { return m_position; }
    // The incredible list's entry of the salvo just played, -1 when it is not incredible.
    int SelectedIncredible() const { return m_selected; }
    // "shown/total", with "(percent of destroyed)" once a salvo was played.
    QString ProgressText() const { return m_progress; }
    // Marks the groups whose ship type is one of the links.
    void MarkGroups(const std::vector<S_STORAGELINK>& shipTypes);
    // The group at indexes, null when there is none.
    const S_VIEWERGROUP* Group(int32_t side, int32_t group) const;

private:
    void ResetShips();
    void StartSalvo(const S_VIEWERSHOT& shot);
    bool Offer(const S_VIEWERSHOT& shot);
    void ApplySalvo();
    void Step();
    void FindIncredibleShots();

    S_BATTLEDATA m_data;
    std::vector<S_INCREDIBLESHOT> m_incredible;
    std::vector<S_SIDEPLACE> m_places;
    float m_scale = -1.0f;
    size_t m_position = 0;
    int m_countdown = 0;
    bool m_hidden = true;
    bool m_playing = false;
    S_VOLLEY m_volley;  // decides which shots join the salvo
    S_SALVO m_salvo;
    int m_selected = -1;
    QString m_progress = QStringLiteral("0/0");
};
