#pragma once
// CZELKView: the star-map window of a game document. A thin QWidget over the
// display-free map core: the render thread (CMapRenderer) builds the map
// objects of the turn on show, the element store keeps them, the viewport
// says where the map is looked at and the pointer state machine runs every
// gesture. The window's work is done by its pieces, each owning one part of it:
// the input (mouse, keys, the pointer's host), the canvas (the picture and its
// overlays), the status strip, the commands, the context menus, the tool panels,
// the selection, the picks, sending by drag and drop, and note editing. The core
// joins them and is what the pieces share.
//
// Create it with the document's map interface (CDocumentMapSource over a
// CGameParts) and put it into the map's child frame; call OnDocumentUpdate when
// the document changes and OnSelectionChanged when its selection does.
// Commands go through Commands().Execute with the map's command ids.
// User-interface thread only; the document interface must outlive the view.
#include <QWidget>
#include <memory>

#include "client/foundation/StringIds.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/MapPointer.h"
#include "client/mapview/MapRenderer.h"
#include "client/mapview/ViewElemStorage.h"
#include "client/mapview/windows/MapCanvas.h"
#include "client/mapview/windows/MapDragSend.h"
#include "client/mapview/windows/MapInput.h"
#include "client/mapview/windows/MapMenus.h"
#include "client/mapview/windows/MapNoteEditing.h"
#include "client/mapview/windows/MapPanels.h"
#include "client/mapview/windows/MapPicks.h"
#include "client/mapview/windows/MapSelectionTool.h"
#include "client/mapview/windows/MapStrip.h"
#include "client/mapview/windows/MapViewCommands.h"

class CTableCatalog;
class CEvent;
class CImagesMap;
namespace DOCRECORDS {
struct S_VIEWSTATE;
}

class CZELKView : public QWidget {
    Q_OBJECT
public:
    // mode: the program's map settings, shared by every map window (it outlives the view);
    // images: the program's pictures for the war/peace sign (may be null);
    // shutdown: the program's shutdown event, handed to the render thread (null: none);
    // catalog: the tables' column sets its rules and status lines read (it outlives the view);
    // display: the program's fonts and colours (null: the built-in ones), which outlive the view.
    CZELKView(CTableCatalog& catalog, IMapDocument& document, S_DRAWMAPMODE& mode, CImagesMap* images = nullptr,
              QWidget* parent = nullptr, bool lowPriority = true, const CEvent* shutdown = nullptr,
              const CDisplaySettings* display = nullptr);
    ~CZELKView() override;

    // ---- what the frame and the document call -----------------------------------------------
    // The document changed: the render thread rebuilds the turn on show.
    void OnDocumentUpdate();
    // The program's fonts or colours changed: the strip is laid out again and the map rebuilt.
    void Refresh();
    // The document's selection changed (by this or another view).
    void OnSelectionChanged();
    // A position chosen in the positions panel or recalled by a digit key.
    void SetPosition(const S_SNAPSHOT& position);
    // The frame's title suffix: the scale and the rule in force.
    QString GetTitleSuffix() const;

    // ---- the view's state kept by the game ----------------------------------------------
    // The key of the state in the document's table of view states.
    static QString StateKey();
    // Position, scale, objects factor, bookmarks, circles, glide scale and display rules.
    void SaveState(DOCRECORDS::S_VIEWSTATE& state) const;
    // A state of another kind gives the view the defaults of a new map.
    void RestoreState(const DOCRECORDS::S_VIEWSTATE& state);

    // ---- what the pieces share ------------------------------------------------------------
    // The switches and sizes every map window shares; the user changes them from any map.
    S_DRAWMAPMODE& Mode() const { return m_Mode; }
    CMapViewport& Viewport() { return m_View; }
    CViewElemStorage& Store() { return m_Store; }
    CMapPointer& Pointer() { return m_Pointer; }
    CMapRenderer& Renderer() { return *m_Renderer; }
    // The client area of the map (without the strip).
    QRect MapRect() const;
    // Repaint; dirty: the picture must be painted again first.
    void Invalidate(bool dirty);
    // The user moved or zoomed the map: a new map no longer fits itself to the window.
    void KeepPosition() { m_FitPending = false; }
    // The user moved or zoomed the map and it shows there now.
    void PositionChanged();
    // Hands order lines of the key's turn to the document (nothing for an empty text).
    void PostOrders(const S_GAMEKEY& key, const std::u16string& text);

    // ---- the pieces -------------------------------------------------------------------------
    CMapInput& Input() { return *m_Input; }
    CMapCanvas& Canvas() { return *m_Canvas; }
    const CMapCanvas& Canvas() const { return *m_Canvas; }
    CMapStrip& Strip() { return *m_Strip; }
    CMapViewCommands& Commands() { return *m_Commands; }
    CMapMenus& Menus() { return *m_Menus; }
    CMapPanels& Panels() { return *m_Panels; }
    CMapSelectionTool& Selection() { return *m_Selection; }
    CMapPicks& Picks() { return *m_Picks; }
    CMapDragSend& Send() { return *m_Send; }
    CMapNoteEditing& Notes() { return *m_Notes; }

signals:
    // The frame's title changed (scale or rule).
    void titleChanged();
    // The main frame's status bar text (rulers).
    void statusText(QString text);
    // A double click: the splitter enlarges or restores the map's pane (inClient) or the strip's.
    void doubleClicked(bool inClient);
    // A drag started: the map's window comes to the front.
    void dragStarted();
    // A send by the dialog or of fleets is done: the window the drag came from comes back.
    void sendFinished();
    // Order lines went to the document (the text handed over).
    void ordersWritten(QString text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnResult(MapRenderResultPtr result);
    // Shows the whole map square while the user has not moved or zoomed a new map.
    void FitIfUntouched();

    IMapDocument& m_Doc;
    S_DRAWMAPMODE& m_Mode;
    CMapViewport m_View;
    CViewElemStorage m_Store;
    std::unique_ptr<CMapInput> m_Input;
    CMapPointer m_Pointer;
    std::unique_ptr<CMapRenderer> m_Renderer;
    bool m_FitPending = true;
    std::unique_ptr<CMapCanvas> m_Canvas;
    std::unique_ptr<CMapStrip> m_Strip;
    std::unique_ptr<CMapSelectionTool> m_Selection;
    std::unique_ptr<CMapNoteEditing> m_Notes;
    std::unique_ptr<CMapMenus> m_Menus;
    std::unique_ptr<CMapPicks> m_Picks;
    std::unique_ptr<CMapDragSend> m_Send;
    std::unique_ptr<CMapPanels> m_Panels;
    std::unique_ptr<CMapViewCommands> m_Commands;
};
