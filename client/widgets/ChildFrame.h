#pragma once
// CChildFrame: the frame of the star map. A main splitter holds the map view
// above a map table container (2 rows), or, in the wide-screen arrangement
// (profile "Settings"/"WideScreen"), the map view beside a side splitter of a
// table container, the map extension and a second table container. The map
// subsystem makes the panes (a factory); placeholders stand in without one.
// The frame also carries the map toolbar, the map's digit hot keys and the
// compact layout. User-interface thread only.
#include <QToolBar>
#include <functional>

#include "client/foundation/StringIds.h"
#include "client/widgets/BaseBar.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/ExSplitterWnd.h"

// What the frame asks of its map view (pane 0,0 of the main splitter).
class IMapFrameView {
public:
    virtual ~IMapFrameView() = default;
    // The two mode numbers the map commands show and change.
    virtual int FirstMode() const = 0;
    virtual int SecondMode() const = 0;
    virtual void SetSecondMode(int mode) = 0;
    // The map view's own handling of the first map command.
    virtual void OnFirstModeCommand() = 0;
    // The frame became active: the view rebuilds its off-screen picture.
    virtual void RebuildPicture() {}
};

class CChildFrame : public CBaseFrame, public ILayoutWindow, public IHotKeyWindow {
public:
    enum PaneKind { PaneMapView, PaneMapTables, PaneMapExtension, PaneMapTablesSecond };
    using PaneFactory = std::function<QWidget*(PaneKind kind, QWidget* parent)>;

    static constexpr int kCommandFirstMode = 33013;
    static constexpr int kCommandToggleSecond = 33016;
    static constexpr int kCommandSecondTwo = 33017;
    static constexpr int kMainSplitterId = 0xE900;
    static constexpr int kEscapeQuestion = STRID::CloseMapQuestion;

    // wideScreen: -1 reads it from the profile ("Settings"/"WideScreen", default 0).
    explicit CChildFrame(PaneFactory factory = {}, int wideScreen = -1, QWidget* parent = nullptr);

    CExSplitterWnd* MainSplitter() const { return m_main; }
    CExSplitterWnd* SideSplitter() const { return m_side; }
    QToolBar* MapToolBar() const { return m_toolBar; }
    bool WideScreen() const { return m_wide != 0; }
    QWidget* MapViewPane() const { return m_main->Pane(0, 0); }

    // The map commands: whether enabled and checked, and running one.
    void UpdateCommand(int command, bool& enabled, bool& checked) const;
    void ExecuteCommand(int command);

    void UpdateCaption(const QString& passed = QString()) override;
    void OnActivated(bool active) override;
    bool KeepsOpenOnEscape() override;

    // The focus mode: the map toolbar hides and the map takes the whole frame, and both come back.
    void SaveLayout(CWindowLayout& layout) override;
    void RestoreLayout(CWindowLayout& layout) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void OnSaveContext() override;
    void OnRestoreContext() override;
    void AdjustNormalPosition(QRect& normal) override;

private:
    IMapFrameView* MapView() const;
    void FocusHotKeys(bool focus);
    QSize ClientSize();

    int m_wide;
    CExSplitterWnd* m_main = nullptr;
    CExSplitterWnd* m_side = nullptr;
    QToolBar* m_toolBar = nullptr;
};
