#pragma once
// CMapInput: the map window's mouse, wheel, keys and focus, read from the window's own
// events, and the host of the pointer state machine: the machine's requests become the
// window's capture, cursor, timers and tips, and the ends of its gestures go to the
// piece that owns them (selection, menus, sending, picks, strip, notes). It also keeps
// the ten bookmarks of the digit keys. Owned by the map window; user-interface thread only.
#include <QObject>
#include <functional>
#include <map>

#include "client/mapview/MapCommands.h"
#include "client/mapview/MapPointer.h"

class CToolTip2;
class CZELKView;
class QKeyEvent;
class QMouseEvent;
class QTimer;

class CMapInput : public QObject, public IMapPointerHost {
    Q_OBJECT
public:
    explicit CMapInput(CZELKView& map);
    ~CMapInput() override;

    // Escape closes the map (the program's Flags bit 0x8); the request goes to this handler.
    void SetCloseOnEscape(std::function<void()> close);
    // The user's map hot keys: the command of a hot-key value (0: none).
    void SetHotKeyCommands(std::function<int(int hotKeyValue)> lookup) { m_HotKeyCommand = std::move(lookup); }
    CMapBookmarks& Bookmarks() { return m_Bookmarks; }

    // IMapPointerHost
    void SetCapture(bool on) override;
    void Invalidate(bool dirty) override;
    void Scrolled(int dx, int dy) override;
    void SetCursor(int cursorId) override;
    void ShowTip(const QString& text, QPoint at) override;
    void HideTip() override;
    void SetStatusText(const QString& text) override;
    void StartTimer(int id, int milliseconds) override;
    void StopTimer(int id) override;
    bool HasDocument() const override { return true; }
    bool HasFocus() const override;
    void SelectClicked(const S_MAPOBJECT& record) override;
    void ToggleSelection(const S_MAPOBJECT& record) override;
    void AddToSelection(const std::vector<S_STORAGELINK>& links) override;
    void ContextMenu(QPoint at, bool inStrip) override;
    void TrackObject(const S_MAPOBJECT& record) override;
    void StatusChanged() override;
    void ScaleChanged() override;
    void CloseRequested() override;
    void HypercastOne() override;
    void HypercastMany() override;
    void StripChanged() override;
    void StripButtonPressed(int index) override;
    void WarPeacePressed(int state) override;
    void DragHover(QPoint p) override;
    bool DragDrop(QPoint p) override;
    void DragEndedByRight() override;
    void PickHover(int subMode, QPoint p) override;
    void PickEnded(int subMode, QPoint p) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MousePress(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void DoubleClick(QMouseEvent* event);
    bool KeyPress(QKeyEvent* event);
    bool HandleDigitKey(QKeyEvent* event);
    bool HandleRuleKey(QKeyEvent* event);
    // The command of a key: the user's map keys first, then the desktop's zoom keys (0: none).
    int MapKeyCommand(QKeyEvent* event) const;

    CZELKView& m_Map;
    CToolTip2* m_Tip;
    std::map<int, QTimer*> m_Timers;
    std::function<void()> m_Close;
    std::function<int(int)> m_HotKeyCommand;
    CMapBookmarks m_Bookmarks;
};
