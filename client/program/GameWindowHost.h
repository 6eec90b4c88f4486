#pragma once
// CGameWindowHost: the windows of one open game. Each window is an MDI
// sub-window of the frame's area whose content a kind of the view registry
// made for the game's document; at most one window per view id. The host is
// the document's window side (IDocumentUi): it subscribes every table view
// inside the game's windows to the document's passes and tells the document
// which are in front, and the document file records and restores which
// windows are open.
//
// Hand-overs between windows ("show in the planets view", "to the battle
// viewer") go through ShowView of the same host, so they reach the game the
// window belongs to.
//
// Ownership: the host owns its sub-windows (and their contents) and deletes
// them when it goes; the document and the registry outlive it. Threads: UI
// thread only; the document reaches it through its UI queue.
#include <QObject>
#include <QPointer>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/document/PlanetMarksListener.h"

class CDisplaySettings;
class CEvent;
class CGameWindows;
class CGlobalHotKeys;
class CWindowContexts;
class CZELKApp;
class CTableView;
class CTableViews;
class CViewRegistry;
class CZELKDoc;
class QMdiArea;
class QMdiSubWindow;
class QSize;
class QWidget;
struct S_VIEWKIND;

class CGameWindowHost : public QObject, public IDocumentUi, public IPlanetMarksListener {
    Q_OBJECT
public:
    CGameWindowHost(CZELKDoc& document, const CViewRegistry& views, CGameWindows* games = nullptr);
    ~CGameWindowHost() override;

    CZELKDoc& Document() const { return m_document; }
    // The program's games (null in tests that host one game alone).
    CGameWindows* Games() const { return m_games; }
    // The running application (null for windows made without one).
    CZELKApp* Application() const;
    // The application's window contexts, handed to every window the host makes (null without an application:
    // the windows then keep their layouts to themselves).
    CWindowContexts* Contexts() const;
    // The program's shutdown event for the workers of the windows the host makes (null without one).
    CEvent* ShutdownEvent() const;
    // The program's open table views, handed to every table view the host makes (null without the
    // program's games: each view is then alone).
    CTableViews* OpenTableViews() const;
    // The application's fonts and colours, handed to every window the host makes (null without an
    // application: the windows then show unset fonts and the built-in colours).
    const CDisplaySettings* Display() const;
    // The application's registry of hot keys, handed the same way (null without an application:
    // the windows then register none).
    CGlobalHotKeys* GlobalHotKeys() const;
    // The area new windows go to.
    void SetArea(QMdiArea* area);
    QMdiArea* Area() const { return m_area; }

    // When ShowView shows a window it made: at once, or Later, when the caller
    // asks RevealView (the window waits hidden).
    enum class EShow { Now, Later };
    // The content of the game's window of the view id, made (and shown) when
    // there is none, and activated; null when no kind of that id is registered
    // or the kind could not make it.
    QWidget* ShowView(int viewId, EShow show = EShow::Now);
    // Shows and activates the window of the view id that ShowView made to be
    // shown later; false when there is no such window waiting (it was closed,
    // or shown with the others) or the game's windows were put back meanwhile.
    bool RevealView(int viewId);
    // Activates the window of the view id; false when the game has none.
    bool ActivateView(int viewId);
    // The content of the window of the view id; null when none is open.
    QWidget* FindView(int viewId) const;
    QMdiSubWindow* WindowOf(int viewId) const;
    // The view id of one of the game's windows (the sub-window or anything inside it); -1 when not the game's.
    int ViewIdOf(const QWidget* widget) const;
    bool Owns(const QWidget* widget) const { return ViewIdOf(widget) >= 0; }
    // The ids of the open windows, in opening order.
    std::vector<int> ViewIds() const;
    // Opens the windows the game file recorded (asked for before the host had an
    // area), or the registry's default windows when it recorded none.
    void OpenRecordedOrDefaultViews();
    // The ids OpenRecordedOrDefaultViews would open, for a caller that opens them
    // itself: the recorded ones (taken from the host), else the defaults when no
    // window is open. When none of the recorded ones opens, OpenRecordedOrDefaultViews
    // still opens the defaults.
    std::vector<int> TakeRecordedOrDefaultViews();
    // Every open window hears that the game's turn or selection changed, or (data) its data did.
    void UpdateViews(bool data = true);
    // Closes every window of the game (no question asked, no signal); each saves its layout first.
    void CloseWindows();
    // Shows every window of the game, each taking its saved layout back first, or hides them
    // after each saved its layout (the turns bar brings one game forward at a time). Shown,
    // the star map becomes the active window.
    void ShowWindows(bool show);
    // Every open window writes its layout (placement, splitters, panes) into the window
    // context of its view id, or reads it back.
    void SaveContexts();
    void RestoreContexts();
    // The table views inside the game's windows, in window order.
    std::vector<CTableView*> TableViews() const;

    // ---- IDocumentUi ----------------------------------------------------------------------------
    void TurnDataChanged() override { UpdateViews(); }
    void CurrentChanged() override { UpdateViews(false); }
    // The states the game's file keeps: those the file gave (and closed windows left), then the open windows' own.
    void StoreViewStates(std::map<std::u16string, S_VIEWSTATE>& states) override;
    void RestoreViewStates(const std::map<std::u16string, S_VIEWSTATE>& states) override;
    // A window that closes leaves its state here, so a window made again and the next save find it.
    void KeepViewState(const std::u16string& key, const S_VIEWSTATE& state) { m_states[key] = state; }
    std::vector<int32_t> OpenViewIds() override;
    // While the game's file is read (no area yet) the ids wait for OpenRecordedOrDefaultViews.
    void OpenView(int32_t viewId) override;
    void RestoreContext() override { RestoreContexts(); }
    // Every planet calculator of the game (a window of its own or the tab under the planets table) shows the
    // current planet again.
    void PlanetDevelopmentChanged() override;
    // IPlanetMarksListener
    void PlanetMarksChanged() override { emit MapMarksChanged(); }

signals:
    // The user closed a window whose closing closes the game (the star map), or the game's last window.
    void CloseRequested();
    // A window of the game became the area's active one.
    void Activated();
    // A script marked planets of the game's map.
    void MapMarksChanged();
    // The game's windows were told that its turn or selection (or, data, the turn's data) changed;
    // windows outside the game's area (the docked calculator) follow this.
    void ViewsUpdated(bool data);

private:
    struct S_WINDOW {
        int viewId = 0;
        QPointer<QMdiSubWindow> sub;
        QPointer<QWidget> content;
    };
    const S_WINDOW* Find(int viewId) const;
    // Subscribes the views inside the game's windows that are not yet and tells
    // the document their order, front first: the windows from the top of the
    // area down (front, when given, on top), in each the views from the top
    // of the Z-order down.
    void ReportOrder(const QMdiSubWindow* front = nullptr);
    void WindowDestroyed(QMdiSubWindow* sub);
    // Shows a window ShowView made (maximised when the active one is, inside
    // what the area shows) and activates it.
    void Reveal(QMdiSubWindow* sub);
    void SaveContext(const S_WINDOW& window) const;
    void RestoreContext(const S_WINDOW& window);
    // Whether the area has been laid out (the main window shown at its size).
    bool AreaLaidOut() const;
    // The size a new window takes: three quarters of the area.
    QSize DefaultSize() const;
    // Brings a window that lies partly outside what the area shows inside it.
    void PlaceInside(QMdiSubWindow* sub);
    // The windows opened before the area had a size take theirs now.
    void PlaceUnplaced();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CZELKDoc& m_document;
    const CViewRegistry& m_views;
    CGameWindows* m_games;
    QPointer<QMdiArea> m_area;
    std::vector<S_WINDOW> m_windows;
    std::vector<int> m_recorded;
    // The windows opened before the area had a size.
    std::vector<QPointer<QMdiSubWindow>> m_unplaced;
    std::map<std::u16string, S_VIEWSTATE> m_states;
    bool m_closing = false;
    // The turns bar put the game's windows back (ShowWindows(false)): a window
    // made to be shown later stays hidden with them.
    bool m_putBack = false;
};
