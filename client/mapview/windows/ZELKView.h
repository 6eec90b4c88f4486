#pragma once
// CZELKView: the star-map window of a game document. A thin QWidget over the
// display-free map core: the render thread (CMapRenderer) builds the map
// objects of the turn on show, the element store keeps them, the viewport
// says where the map is looked at, the pointer state machine runs every
// gesture, and the picture worker paints the back buffer (twice the window's
// size) off this thread; the window only shows the finished picture, shifted
// or scaled while a newer one is painted, with the overlays of the pointer
// mode and the status strip at its bottom.
//
// Create it with the document's map interface (CDocumentMapSource over a
// CZELKDoc) and put it into the map's child frame; call OnDocumentUpdate when
// the document changes and OnSelectionChanged when its selection does.
// Commands go through ExecuteCommand with the map's command ids.
// User-interface thread only; the document interface must outlive the view.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "client/foundation/CommandIds.h"
#include "client/foundation/StringIds.h"
#include "client/mapview/MapCommands.h"
#include "client/mapview/MapDocument.h"
#include "client/mapview/MapNotesTool.h"
#include "client/mapview/MapPainter.h"
#include "client/mapview/MapPictureWorker.h"
#include "client/mapview/MapPointer.h"
#include "client/mapview/MapRenderer.h"
#include "client/mapview/MapSelection.h"
#include "client/mapview/MapSendOrders.h"
#include "client/mapview/ViewElemStorage.h"
#include "client/mapview/windows/MapTextEdit.h"
#include "client/mapview/windows/MapToolsDlg.h"
#include "client/turndata/GameFormulas.h"
#include "client/widgets/StatusLine.h"

class CImagesMap;
class QAction;
class QToolButton;
class QMenu;
class CToolTip2;
class QTimer;
namespace DOCRECORDS {
struct S_VIEWSTATE;
}

// One picture of the bookmarks panel: a bookmark's position, its 64 x 64
// picture of the map and the bookmark's digit (-1: the placeholder shown when
// no bookmark is stored).
struct S_MAPTHUMBNAIL {
    S_SNAPSHOT snapshot;
    QImage image;
    int index = -1;
};

// What the send dialog of a drop gets: the dragged groups (each with its route's travel
// factor), the planet they were dropped on, the game's option flags and map size, and
// whether to ask about loading first (a group can load and a planet of its own race has stock).
struct S_MAPSENDDIALOG {
    std::vector<DROP::S_DROPGROUP> groups;
    DROP::S_DROPPLANET planet;
    uint32_t options = 0;
    float mapSize = 0;
    S_GAMEKEY key;
    bool offerLoading = false;
};

// Command ids of the map window (those with hot keys are in the foundation's list).
namespace MAPCMD {
enum : int {
    ZOOM_TO_FIT = 33088,
    RESET_STATUS_LINES = 237,
    ROUTE_PICK = 32849,
    HYPERCAST_ONE = 32853,
    HYPERCAST_MANY = 32854,
    FIND = 33090,
    RACE_COLOURS = 222,
    EDIT_LINE_ONE = 230,
    EDIT_LINE_SEVERAL = 231,
    EDIT_LINE_NONE = 257,
    MOVE_TARGET = 32855,
    PLANETS_TO_VIEW = TABLECMD::SelectedPlanetsToTable,
    PLANETS_TO_VIEW_2 = 32928,
    OWNERS_TO_MAIL = 32852,
    BATTLES_TO_VIEWER = 32862,
    BATTLE_TO_SIMULATOR = 33062,
    BATTLE_TO_SIMULATOR_2 = 33063,
    GROUPS_TO_SIMULATOR = 33064,
    NOTE_EDITING = 33013,    // notes are edited on the map (on and off)
    NOTE_TEXT_TOOL = 33016,  // the text note tool (again: select and move)
    NOTE_ARROW_TOOL = 33017,
};
}

class CZELKView : public QWidget, private IMapPointerHost, private IMapNotesHost {
    Q_OBJECT
public:
    static constexpr int kWindowContextId = STRID::PlanetsTable;
    static constexpr float kInitialObjectsFactor = 0.1f;

    // images: the program's pictures for the war/peace sign (may be null).
    CZELKView(IMapDocument& document, CImagesMap* images = nullptr, QWidget* parent = nullptr, bool lowPriority = true);
    ~CZELKView() override;

    // ---- what the frame and the document call -----------------------------------------------
    // The document changed: the render thread rebuilds the turn on show.
    void OnDocumentUpdate();
    // The program's fonts or colours changed: the strip is laid out again and the map rebuilt.
    void Refresh();
    // A position chosen in the positions panel.
    void SetPosition(const S_SNAPSHOT& position);
    // The options panel changed the switches; rebuild: what the objects show changed too.
    void OptionsChanged(bool rebuild);
    // The frame's note-editing command (33013): on and off; the note tool goes back to 0.
    void ToggleNoteEditing();
    int NoteEditing() const { return m_NoteEditing; }
    // The font of a note being edited in place: the "Map" font at the labels' size on screen.
    QFont LabelFont() const;
    // The document's selection changed (by this or another view).
    void OnSelectionChanged();
    // The frame's title suffix: the scale and the rule in force.
    QString GetTitleSuffix() const;
    // Runs a command; false when the command is not the map's or is disabled.
    bool ExecuteCommand(int command);
    bool IsCommandEnabled(int command) const;
    bool IsCommandChecked(int command) const;
    // The search panel's text ("#n" and whole numbers match exactly) and the next hit.
    int Search(const QString& text, bool wholeMatch = false);
    bool ShowNextHit();
    // Shows a planet by its "#number" for another view.
    bool ShowPlanet(const QString& numberText);
    // The program's dictionaries: the colour names that rules and scripts may use, and the
    // map-flag table (flag shapes by name, their size factors, the rules panel's flag list).
    void SetDictionaries(const std::map<QString, COLORREF>& colourNames, const std::map<QString, FlagShape>& flags);
    // A script marked planets: the marks are applied to the picture.
    void AnnotationsChanged();
    // The game's picture behind the map (a null image: none), made ready by the document, with
    // its placement: horizontal and vertical scale, horizontal and vertical offset.
    void SetBackground(QImage image, const std::array<float, 4>& placement);
    const QImage& BackgroundImage() const { return m_BackgroundImage; }
    // Where the hypercast requests of the planet picks go (the mail window).
    void SetHypercastHandler(std::function<void(const S_HYPERCASTREQUEST&)> handler) {
        m_Hypercast = std::move(handler);
    }
    // ---- the context menus and the orders they write ---------------------------------------
    // Runs a popup menu at a screen point and answers the chosen action (null: none).
    // Unset: the menu runs modally there (tests answer it instead).
    using MenuRunner = std::function<QAction*(QMenu& menu, QPoint global)>;
    void SetMenuRunner(MenuRunner run) { m_RunMenu = std::move(run); }
    // The map's context menu at a client point. Without the "right click centres" switch a
    // planet near the point that is not selected becomes the selection first.
    void ShowContextMenu(QPoint at);
    // The strip's menu at a client point: the status lines.
    void ShowStripMenu(QPoint at);
    // What enables the context menu's items for the selection now.
    S_MAPMENUSTATE MenuState() const;
    // The ship designs the production items offer (name to template; the program's design table).
    void SetShipDesigns(std::function<std::map<std::u16string, S_SHIPTEMPLATE>()> designs) {
        m_Designs = std::move(designs);
    }
    // The names of the designs offered by the last context menu, sorted (items 26368 + i).
    const std::vector<std::u16string>& DesignNames() const { return m_DesignNames; }
    // The planet dialogs of the menu: each runs over the selection (its key and links) and
    // answers its order text (empty: cancelled or nothing to write).
    struct S_PLANETDIALOGS {
        std::function<std::u16string(const S_GAMEKEY&, const std::list<S_STORAGELINK>&)> rename, production;
    };
    void SetPlanetDialogs(S_PLANETDIALOGS dialogs) { m_PlanetDialogs = std::move(dialogs); }
    // Routes dragged in from a routes table: the first route's new destination is picked on
    // the map (left button on a planet); false when the map is busy or there is no route.
    bool StartRouteDrag(const std::vector<S_PLANETROUTES>& routes);
    // The cargo kind of the last route dragged in (0 CAP, 1 MAT, 2 COL, 3 EMP).
    int RouteKind() const { return m_RouteKind; }
    // Escape closes the map (the program's Flags bit 0x8); the request goes to this handler.
    void SetCloseOnEscape(std::function<void()> close);
    // The user's map hot keys: the command of a hot-key value (0: none).
    void SetHotKeyCommands(std::function<int(int hotKeyValue)> lookup) { m_HotKeyCommand = std::move(lookup); }

    // Only the map of the active document keeps its picture: an inactive one frees
    // it and paints again when it becomes active.
    void SetActive(bool active);
    bool IsActive() const { return m_Active; }
    // The three status lines to and from the view kind's window context.
    void SaveContext();
    void RestoreContext();
    // Edits status line 0 (one object), 1 (several) or 2 (none) in the status-line editor;
    // every map window then reads the lines again.
    void EditStatusLine(int line);
    // The selection is carried across a change of the turn on show: call before and after.
    void BeforeTurnChange();
    void AfterTurnChange();
    // The chosen colour for the owner races of the selection (the first value of
    // their colour pair when their relation value is not 0, else the second).
    void ApplyRaceColour(const std::vector<std::pair<std::u16string, int32_t>>& races, COLORREF color);
    // The send speeds of the planet move target (smallest loaded, smallest current, largest empty).
    const std::array<float, 3>& SendSpeeds() const { return m_SendSpeeds; }
    const std::vector<DROP::S_DROPPLANET>& PickedPlanets() const { return m_Picked; }

    // ---- sending from the map -------------------------------------------------------------
    // Kinds of a drag: through the send dialog, one ship at a time over several planets,
    // directly, fleets.
    enum EDragKind : int { DRAG_SEND_DIALOG = 0, DRAG_DISTRIBUTE = 1, DRAG_SEND_DIRECTLY = 2, DRAG_FLEETS = 3 };
    // Groups dragged towards a planet of the map (the groups view's send commands);
    // false when there is nothing to drag.
    bool StartGroupDrag(int kind, const std::vector<DROP::S_DROPGROUP>& groups, const S_GAMEKEY& key,
                        bool anyTarget = false);
    // The key race's fleets of these names dragged towards a planet; false when the turn is not
    // open or no fleet has one of the names.
    bool StartFleetDrag(const std::vector<std::u16string>& names, const S_GAMEKEY& key);
    int DragKind() const { return m_DragKind; }
    const S_MAPDRAGLIST& DragList() const { return m_DragList; }
    const S_DRAGREACH& DragReach() const { return m_DragReach; }
    QString DragStatus() const { return m_DragStatus; }
    // Runs the send dialog of a drop of kind 0: answers its order text, or nothing when
    // the player cancelled. Unset: such a drop sends nothing.
    using SendDialog = std::function<std::optional<std::u16string>(const S_MAPSENDDIALOG&)>;
    void SetSendDialog(SendDialog run) { m_SendDialog = std::move(run); }
    // The ships of a distribution go out over the planets picked so far.
    void DistributeShips();

    // ---- tool panels ----------------------------------------------------------------------
    // Opens the panel of a strip button (0 switches, 1 search, 2 bookmarks, 3 rules, 4 circles)
    // over the map above its button; an open panel closes first. False (a beep) for no panel.
    bool OpenPanel(int index);
    void ClosePanel();
    MapsMode::CMapToolPanel* Panel() const { return m_Panel; }
    int PanelIndex() const { return m_Panel ? m_PanelIndex : -1; }
    // The bookmarks panel's pictures: one for each stored bookmark, or the crossed placeholder.
    void FillThumbnails(std::vector<S_MAPTHUMBNAIL>& out);
    // The circles drawn around the last selected point: radius in map units and their switch.
    float CircleRadius() const { return m_CircleRadius; }
    bool CirclesOn() const { return m_CirclesOn; }
    void SetCircles(float radius, bool on);
    // The display rules changed: the rule in force is evaluated again.
    void RulesChanged();
    // The map-flag table's names and shapes (the rules panel's list and preview).
    QStringList FlagNames() const;
    FlagShape FlagShapeOf(const QString& name) const;
    QColor BackgroundColour() const;
    // The name of a strip button (its tool tip and accessible name).
    QString StripButtonName(int index) const;
    QColor DefaultFlagColour() const;
    // The expression and colour-rule editors the rules panel opens (the program's); none: no editing.
    using RuleTextEditor = std::function<std::optional<QString>(const QString& text, bool colourRule, QWidget* from)>;
    void SetRuleTextEditor(RuleTextEditor editor) { m_RuleEditor = std::move(editor); }
    bool HasRuleTextEditors() const { return bool(m_RuleEditor); }
    std::optional<QString> EditRuleText(const QString& text, bool colourRule, QWidget* from);

    // ---- the view's state kept by the game ----------------------------------------------
    // The key of the state in the document's table of view states.
    static QString StateKey();
    // Position, scale, objects factor, bookmarks, circles, glide scale and display rules.
    void SaveState(DOCRECORDS::S_VIEWSTATE& state) const;
    // A state of another kind gives the view the defaults of a new map.
    void RestoreState(const DOCRECORDS::S_VIEWSTATE& state);

    // ---- notes ------------------------------------------------------------------------------
    CMapNotesTool& Notes() { return *m_Notes; }
    CMapTextEdit* NoteEditor() const { return m_NoteEditor; }

    // ---- for the panels and tests -------------------------------------------------------
    CMapViewport& Viewport() { return m_View; }
    CViewElemStorage& Store() { return m_Store; }
    CMapPointer& Pointer() { return m_Pointer; }
    CMapRenderer& Renderer() { return *m_Renderer; }
    CMapBookmarks& Bookmarks() { return m_Bookmarks; }
    float ObjectsFactor() const { return m_ObjectsFactor; }
    int StripHeight() const { return m_StripHeight; }
    int StripLineIndex() const { return m_StripLine; }
    const S_STATUSLINE& StatusLine(int i) const { return m_Lines[size_t(i)]; }
    int WarPeaceState() const { return m_WarPeace; }
    uint64_t PicturesShown() const { return m_PicturesShown; }
    bool HasPicture() const { return !m_Picture.isNull(); }
    // The picture on show is the last one asked for, painted at the current position and scale,
    // and nothing changed or is being worked out that asks for another.
    bool PictureIsCurrent() const {
        return HasPicture() && !m_Dirty && m_PictureGeneration == m_Generation &&
               m_PictureView.Snapshot() == m_View.Snapshot() && m_Renderer->Idle();
    }
    // The client area of the map (without the strip).
    QRect MapRect() const;
    // The settings a picture is painted with now.
    S_MAPPAINTSETTINGS PaintSettings() const;

signals:
    // The frame's title changed (scale or rule).
    void titleChanged();
    // The main frame's status bar text (rulers).
    void statusText(QString text);
    // A double click: the splitter enlarges or restores the map's pane (inClient) or the strip's.
    void doubleClicked(bool inClient);
    // Hand-overs to the document's other windows (the frame opens them when missing):
    // the selected planets to the planets view (7697, 32928) with the key they were read from;
    void planetsToPlanetsView(std::vector<DROP::S_DROPPLANET> planets, S_GAMEKEY key);
    // the owner races of the selected planets, joined with ";", to the mail window (32852);
    void ownersToMail(QString names);
    // the one selected planet's battles to the battle viewer (32862);
    void battlesToViewer(S_STORAGELINK planet, S_GAMEKEY key);
    // the battle of kind 0 or 1 at the first selected planet to the simulator (33062, 33063);
    void battleToSimulator(S_STORAGELINK planet, int battleKind, S_GAMEKEY key);
    // the selection to the dialog that adds groups to the simulator (33064).
    void groupsToSimulator(std::list<S_STORAGELINK> selection, S_GAMEKEY key);
    // A tool button of the strip: 0 options, 1 search, 2 positions, 3 rules, 4 grid circles (the map's panels).
    void stripButtonPressed(int index);
    // The war/peace picture pressed while it shows 3 (war) or 4 (peace).
    void warPeacePressed(int state);
    // A drag started: the map's window comes to the front.
    void dragStarted();
    // A send by the dialog or of fleets is done: the window the drag came from comes back.
    void sendFinished();
    // Order lines went to the document (the text handed over).
    void ordersWritten(QString text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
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
    // IMapNotesHost
    void Invalidate() override { Invalidate(false); }
    void NotesChanged() override;
    void OpenEditor(int32_t id, QPoint anchor) override;
    void NoteEditorClosed(int32_t id, bool modified, const QString& text);
    void WarPeacePressed(int state) override;
    void DragHover(QPoint p) override;
    bool DragDrop(QPoint p) override;
    void DragEndedByRight() override;
    void PickHover(int subMode, QPoint p) override;
    void PickEnded(int subMode, QPoint p) override;
    void WriteMoveTarget(QPointF at);
    void WriteRouteTo(int subMode);
    QAction* RunMenu(QMenu& menu, QPoint global);
    bool RunMenuCommand(int command);
    void BeginDrag(QPointF anchor);
    void PostOrders(const S_GAMEKEY& key, const std::u16string& text);
    void RunSendDialog(const S_MAPSENDDIALOG& request, S_STORAGELINK commonPlanet);
    void PaintDrag(QPainter& painter);

    void OnResult(MapRenderResultPtr result);
    void OnStatus(int count, MapSummaryRowPtr row, int planetState);
    void OnPicture(QImage image, CMapViewport view, quint64 generation);
    void PushSettings();
    void ResetStatusLines();
    void LayoutStrip();
    int StripLineLeft() const;
    void PaintStrip(QPainter& painter);
    void SyncStripButtons();
    void ZoomBy(bool in);
    // Shows the whole map square while the user has not moved or zoomed a new map.
    void FitIfUntouched();
    bool StartPlanetPick(int subMode);
    void Hypercast(bool several);
    bool HandleDigitKey(QKeyEvent* event);
    bool HandleRuleKey(QKeyEvent* event);
    // The command of a key: the user's map keys first, then the desktop's zoom keys (0: none).
    int MapKeyCommand(QKeyEvent* event) const;
    bool StartMoveTargetPick();
    void RaceColours();
    void OnStatusLinesChanged(int contextId);
    bool HandOver(int command);
    void ReadFooterFont();

    IMapDocument& m_Doc;
    CImagesMap* m_Images;
    CMapViewport m_View;
    CViewElemStorage m_Store;
    CMapPointer m_Pointer;
    CMapBookmarks m_Bookmarks;
    std::unique_ptr<CMapRenderer> m_Renderer;
    std::unique_ptr<CMapPictureWorker> m_Worker;
    CToolTip2* m_Tip = nullptr;
    std::map<int, QTimer*> m_Timers;

    float m_ObjectsFactor = kInitialObjectsFactor;
    bool m_Dirty = true;
    bool m_FitPending = true;
    QImage m_BackgroundImage;
    std::array<float, 4> m_BackgroundPlacement{1, 1, 0, 0};
    uint64_t m_Generation = 0;
    QImage m_Picture;
    CMapViewport m_PictureView;
    uint64_t m_PicturesShown = 0;
    uint64_t m_PictureGeneration = 0;

    std::array<S_STATUSLINE, 3> m_Lines;
    int m_StripLine = -1;
    int m_StripHeight = 0;
    int m_WarPeace = 0;
    int m_PictureWidth = 0;
    std::array<QToolButton*, 5> m_StripButtons{};
    QFont m_FooterFont;

    S_STORAGELINK m_TrackedObject;
    int m_TrackStyle = 0;
    std::vector<DROP::S_DROPPLANET> m_Picked;

    std::function<FlagShape(const std::u16string&)> m_FlagLookup;
    std::function<void(const S_HYPERCASTREQUEST&)> m_Hypercast;
    MenuRunner m_RunMenu;
    std::function<std::map<std::u16string, S_SHIPTEMPLATE>()> m_Designs;
    std::vector<std::u16string> m_DesignNames;
    S_PLANETDIALOGS m_PlanetDialogs;
    int m_RouteKind = 0;
    std::function<void()> m_Close;
    std::function<int(int)> m_HotKeyCommand;
    bool m_Active = true;
    int m_NoteEditing = 0;
    int m_NoteTool = 0;
    std::array<float, 3> m_SendSpeeds{0, 0, 0};
    std::unique_ptr<CMapNotesTool> m_Notes;
    QPointer<CMapTextEdit> m_NoteEditor;
    QPointer<MapsMode::CMapToolPanel> m_Panel;
    int m_PanelIndex = -1;
    float m_CircleRadius = 0;
    bool m_CirclesOn = false;
    std::function<QStringList()> m_FlagNames;
    RuleTextEditor m_RuleEditor;
    int m_DragKind = 0;
    S_MAPDRAGLIST m_DragList;
    S_GAMEKEY m_DragKey;
    S_DRAGREACH m_DragReach;
    QPointF m_ReachCentre;
    bool m_ShowReach = false;
    QString m_DragStatus;
    SendDialog m_SendDialog;
    S_GAMEKEY m_CarriedKey;
    std::list<S_STORAGELINK> m_Carried;
};

// Tells every map window that the status lines of a view kind changed.
class CMapViewNotifier : public QObject {
    Q_OBJECT
public:
    static CMapViewNotifier& Instance();
signals:
    void statusLinesChanged(int contextId);
};
