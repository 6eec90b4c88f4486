#pragma once
// CBattleView: the battle viewer's scene. It loads the battle it is asked
// for on its own worker thread (idle priority) from the turn databases,
// draws the sides facing each other with every group's ships left, and
// plays the shot protocol back salvo by salvo: a line from the firing group
// to each target and a disc over the target, the more opaque the more of
// the salvo's shots destroyed ships. The frame's bar listens to its signals
// (play button state, incredible shots, progress) and drives it through
// Playback. User-interface thread; the worker only reads the database.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/foundation/ThreadWait.h"
#include "client/simulator/battleviewer/BattleViewerCore.h"
#include "platform/Event.h"

class CToolTip2;

class CDisplaySettings;
class CGameDBRegistry;
class CGameParts;
struct ShipPicture;

class CBattleView : public QWidget {
    Q_OBJECT
public:
    // Playback commands (the bar's buttons, menu commands and keys).
    enum Command { PlayStop = 0, Rewind = 1, SingleStep = 2, Restart = 3, ToEnd = 4 };
    static constexpr int kFlashMs = 100;
    static constexpr int kPlaybackMs = 200;
    static constexpr int kHideMs = 1000;

    using RegistrySource = std::function<AUTO::CSmartPtr<CGameDBRegistry>()>;
    // The colour of a race's groups.
    using RaceColor = std::function<QColor(const std::u16string& race)>;

    // shutdown: the program's shutdown event, which also ends the loader (null: none); display: the
    // program's fonts and colours (null: unset fonts, the built-in colours), which outlive the view.
    CBattleView(RegistrySource registry, RaceColor raceColor, CEvent* shutdown = nullptr, QWidget* parent = nullptr,
                const CDisplaySettings* display = nullptr);
    // A view over the document's turn databases and race colours.
    static CBattleView* Create(CGameParts* document, CEvent* shutdown = nullptr, QWidget* parent = nullptr,
                               const CDisplaySettings* display = nullptr);
    // Stops the timers and the loader (handling events while it ends).
    ~CBattleView() override;

    // Asks for a battle; it is shown once loaded. A key without an open database changes nothing.
    void SelectBattle(const S_BATTLEREQUEST& request);
    void Playback(int command);
    // The groups-in-battle table's marked rows of a battle: marks its groups when it is the one shown.
    void MarkGroups(const S_BATTLEREQUEST& battle, const std::vector<S_STORAGELINK>& shipTypes);

    const CBattleViewerCore& Core() const { return m_core; }
    // The incredible shots' lines as the bar lists them.
    QStringList IncredibleLines() const;

signals:
    void battleShown();
    void playButtonPressed(bool pressed);
    void incredibleShotsChanged(const QStringList& lines);
    void incredibleShotSelected(int index);
    void progressChanged(const QString& text);
    // Escape: the frame closes.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void LoaderProc();
    void OnBattleLoaded(const S_BATTLEDATA& data);
    void BuildPictures();
    void SyncPictures();
    void Relayout();
    void AfterStop();
    void OnPlaybackTimer();
    QRectF PictureRect(const ShipPicture& picture, int orientation) const;

    const CDisplaySettings* m_display;
    CBattleViewerCore m_core;
    RegistrySource m_registry;
    RaceColor m_raceColor;
    std::vector<std::vector<ShipPicture>> m_pictures;  // per side, per group
    QTimer m_flashTimer, m_playbackTimer, m_hideTimer;
    CToolTip2* m_tip;  // the picture under the mouse

    std::mutex m_requestLock;
    S_BATTLEREQUEST m_request;
    CEvent m_stop = CEvent::ManualReset();
    CEvent* m_shutdown;
    CEvent m_requested = CEvent::AutoReset();
    CThreadHandle m_loader;
};
