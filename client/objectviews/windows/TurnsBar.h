#pragma once
// CTurnsBar: the content of the main frame's turns bar: one band per open
// game, stacked like an outlook bar (the bands up to the selected one at the
// top, the others at the bottom) with the selected game's turns tree between
// them. Choosing a band brings that game forward (the host shows its windows
// and hides the other game's). A band shows the game's name and the time left
// to its next turn, repainted every minute. The main frame puts it in a dock
// widget and tells it when games open and close. UI thread only.
//
// CTurnsBarLayout and TurnsBandText are the bar without a window.
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "client/widgets/BaseBar.h"

class CGameParts;
class CTurnsViewCtrl;

// "name", "name (hh:mm)" up to a day, "name (days / hh:mm)" beyond.
QString TurnsBandText(const QString& game, unsigned minutesToNextTurn);

struct CTurnsBarLayout {
    QRect client;
    std::vector<int> heights;  // each band's height
    int selected = -1;         // past the end: none
    // The band rectangles: up to the selected one from the top, the others from the bottom.
    std::vector<QRect> Bands() const;
    // The space between the bands, 1 pixel off at top and bottom.
    QRect TreeRect() const;
    // The band under the point, -1 in the tree's space or outside.
    int HitTest(const QPoint& point) const;
};

class CTurnsBar : public QWidget, public IGamesBar {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 60000;
    explicit CTurnsBar(QWidget* parent = nullptr);
    ~CTurnsBar() override;

    // ---- hooks --------------------------------------------------------------------------------------
    // Shows or hides a game's windows (its frames get their saved state first when shown).
    void SetGameWindows(std::function<void(CGameParts*, bool show)> show) { m_showGame = std::move(show); }
    // Whether the program is closing (then the previous game's windows are left as they are).
    void SetShuttingDown(std::function<bool()> closing) { m_closing = std::move(closing); }
    // Set up a new tree of a game (its turn switch and mail state), before its first fill.
    void SetTreeSetup(std::function<void(CTurnsViewCtrl&)> setup) { m_setupTree = std::move(setup); }

    // ---- games --------------------------------------------------------------------------------------
    // A game was opened: a band and a tree for it, selected; nothing when it has one.
    void GameOpened(CGameParts* document);
    // A game was closed: its band goes, and the band that took its place is selected.
    void GameClosed(CGameParts* document);
    // The main window is closing: every band and tree goes at once.
    void AllClosed() override;
    // A report was imported into the game: its tree refills and its band is selected.
    void GameImported(CGameParts* document);
    // The game's shown turn or data changed, its orders changed, its mail box changed: its tree follows.
    void DataChanged(CGameParts* document);
    void OrdersChanged(CGameParts* document);
    void MailChanged(CGameParts* document);
    void SelectGame(int index);

    int BandCount() const { return int(m_bands.size()); }
    int Selected() const { return m_selected; }
    CTurnsViewCtrl* Tree(int index) const;
    // The tree of the game, null when it has no band.
    CTurnsViewCtrl* TreeOf(const CGameParts* document) const;
    CGameParts* Document(int index) const;
    QString BandText(int index) const;
    CTurnsBarLayout Layout() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct S_GAMEBAND {
        QString game;
        QPointer<CTurnsViewCtrl> tree;
        CGameParts* document = nullptr;
    };
    void PlaceTree();

    std::vector<S_GAMEBAND> m_bands;
    int m_selected = -1;
    int m_treeCounter = 0;
    int m_pressed = -1;
    QTimer m_refresh;
    std::function<void(CGameParts*, bool)> m_showGame;
    std::function<bool()> m_closing;
    std::function<void(CTurnsViewCtrl&)> m_setupTree;
};
