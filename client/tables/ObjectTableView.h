#pragma once
// CObjectTableView: the base of the table views over the records of a game's
// turn (planets, races, ship types, sciences, groups, fleets, the planet
// calculator, ...). What every one of them does alike lives here:
//   - the document it works on and the game key of the rows on show;
//   - the factory that makes views of the document as tabs of a tables container;
//   - the marked rows;
//   - the mode: a changed mode record becomes the view's own, its state is
//     saved and every view of the same table under the window takes it
//     (PublishMode), the table's text settings kept in the document;
//   - the rows' context menu: BuildMenu fills it (false: no menu), the chosen
//     command goes to RunMenuCommand; commands are string ids with their text;
//   - telling the windows of the view's frame about the marks (once per change).
// Each view adds its commands, hooks and mode rules by overriding. UI thread only.
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "client/tables/TableCells.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"

class CGameParts;
class QMenu;
class QAction;

// Connects a table view to the document's fill cycle as the program's table
// windows are: the view subscribes to the document's passes and asks for its
// refills and view passes through its subscription, its status line evaluates
// with the document's variables. Nothing for a null document.
void ConnectToDocument(CTableView& view, CGameParts* document);

// A window that follows what the planets or races table of its frame marks
// (each the rows of its game key); the rows are valid during the call.
class IFrameMarksListener {
public:
    virtual ~IFrameMarksListener() = default;
    virtual void OnPlanetsMarked(const S_MARKEDROWS& rows) {}
    virtual void OnRacesMarked(const S_MARKEDROWS& rows) {}
};

class CObjectTableView : public CTableView {
    Q_OBJECT
public:
    // The document outlives the view (null: a view that only shows rows).
    CObjectTableView(CTableCatalog& catalog, CGameParts* document, int32_t tableId,
                     TABLE_RASTERIZATOR::FillRoutine fill, QWidget* parent = nullptr);

    // Makes views of the document as tabs of a tables container (the view id is the table id).
    template <class View>
    static CViewTablesContainer::ViewFactory FactoryOf(CTableCatalog& catalog, CGameParts* document) {
        return [&catalog, document](int viewId, QWidget* parent) -> QWidget* {
            return new View(catalog, document, viewId, parent);
        };
    }

    CGameParts* Document() const { return m_document; }
    // The game key of the rows on show.
    S_GAMEKEY Key();

    // The rows' menu; false when it is not to be shown (none by default).
    virtual bool BuildMenu(QMenu& menu);

    // Adds a command to a menu: its text is the string of its id, its data the id;
    // enabled as given (left as it is without a value).
    static QAction* AddCommand(QMenu& menu, int command, std::optional<bool> enabled = std::nullopt);
    static void AddCommands(QMenu& menu, std::initializer_list<std::pair<int, bool>> commands);
    // Enabled as the map says (left as it is where the map has no entry).
    static QAction* AddCommand(QMenu& menu, int command, const std::map<int, bool>& enabling);

protected:
    // A command chosen in the rows' menu (nothing by default).
    virtual void RunMenuCommand(int command);
    // Opens the rows' menu at the point and runs the chosen command.
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;

    // The record becomes this view's mode, its state is saved, and every view of
    // the table below the window takes it, this one included.
    void PublishMode(const AUTO::CSmartPtr<IBaseViewMode>& record);
    // The table's text settings the document keeps (a scratch map, emptied each time, without a document).
    std::map<std::u16string, std::u16string>& TableSettings();

    // Calls each window of the view's frame (of the view's window outside a
    // frame), this view among them, that implements the listener.
    template <class Listener, class Call>
    void TellFrame(Call call) {
        ForEachDescendantAs<Listener>(FrameRoot(), call);
    }
    // Asks for a line of text in the input dialog titled with the string of the id; false on Cancel.
    std::function<bool(QString& text)> TextInput(int titleId);

    // Tells the frame the marks through the listener's call when they differ from those told
    // last: a refill that keeps the marks would otherwise make the neighbours refill again.
    void TellMarks(const S_MARKEDROWS& rows, void (IFrameMarksListener::*heard)(const S_MARKEDROWS&));

    CGameParts* const m_document;

private:
    // Whose windows hear what the view tells: its frame, or its window outside a frame; null when the view is alone.
    QWidget* FrameRoot();

    S_MARKEDROWS m_lastMarks;  // the marks last told to the frame
    std::map<std::u16string, std::u16string> m_scratchSettings;
};
