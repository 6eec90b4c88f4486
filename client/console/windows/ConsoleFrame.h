#pragma once
// The console of a game as one document window: on the left the tree of
// system functions, variables and macros above the tree of script objects;
// on the right the console screen (centred in a scrolling view) above the
// macro editor. The frame keeps its splitters in its window context. This is
// the window the main frame opens for the console's view id.
#include <QScrollArea>
#include <functional>
#include <memory>

#include "client/console/ConsoleObjectsModel.h"
#include "client/console/windows/ConsoleWindow.h"
#include "client/foundation/ViewIds.h"
#include "client/widgets/BaseFrame.h"

class CDisplaySettings;
class CTableCatalog;
class CConsoleEdit;
class CEvent;
class CConsoleFunctions;
class CConsoleObjects;
class CExSplitterWnd;

// The scrolling view around the console window: centres a smaller window and
// scrolls a larger one, on the background of the table colour 9.
class CConsoleView : public CBaseViewOf<QScrollArea> {
public:
    // display: the program's fonts and colours (null: the built-in ones); they outlive the view.
    CConsoleView(IConsoleGame* game, MACRO_MAP& macros, CTableCatalog& tables, CProfile* profile,
                 QWidget* parent = nullptr, CEvent* shutdown = nullptr, const CDisplaySettings* display = nullptr);
    CConsoleWindow* Console() const { return m_console; }

private:
    CConsoleWindow* m_console;
};

class CConsoleFrame : public CBaseFrame {
public:
    static constexpr uint32_t kViewId = VIEWID::Console;
    // Sizes the first layout gives (pixels).
    static constexpr int kLeftWidth = 150, kFunctionsHeight = 200, kScreenHeight = 400;

    // game: the document the console runs against; macros: the program's
    // macros and table catalog (they outlive the frame); macroFolder: where macro files are
    // made; objects: the script object model the object tree shows;
    // profile: where the screen size is kept (null: the application's);
    // shutdown: the program's shutdown event, which also ends the panes' workers (null: none);
    // display: the program's fonts and colours (null: the built-in ones), which outlive the frame.
    CConsoleFrame(IConsoleGame* game, MACRO_MAP& macros, CTableCatalog& tables, const QString& macroFolder,
                  const S_SCRIPTOBJECTS& objects, QWidget* parent = nullptr, CProfile* profile = nullptr,
                  CEvent* shutdown = nullptr, const CDisplaySettings* display = nullptr);
    ~CConsoleFrame() override;
    // The console of a game document: the frame owns the document's console
    // side; simulatorChanged runs after a batch result replaced the
    // document's simulator sides (restart: run the next batch).
    static CConsoleFrame* ForDocument(CGameParts& doc, MACRO_MAP& macros, CTableCatalog& tables,
                                      const QString& macroFolder, const S_SCRIPTOBJECTS& objects,
                                      std::function<void(bool restart)> simulatorChanged = {},
                                      QWidget* parent = nullptr, CEvent* shutdown = nullptr,
                                      const CDisplaySettings* display = nullptr);

    CConsoleWindow* Console() const { return m_view->Console(); }
    CConsoleView* View() const { return m_view; }
    CConsoleEdit* Editor() const { return m_editor; }
    CConsoleFunctions* Functions() const { return m_functions; }
    CConsoleObjects* Objects() const { return m_objects; }
    CExSplitterWnd* MainSplitter() const { return m_main; }
    CExSplitterWnd* LeftSplitter() const { return m_left; }
    CExSplitterWnd* RightSplitter() const { return m_right; }
    // A simulator batch run (see CConsole::Run).
    bool Run(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, const std::u16string& macroName);
    void OnActivated(bool active) override;

protected:
    void OnSaveContext() override;
    void OnRestoreContext() override;

private:
    std::unique_ptr<IConsoleGame> m_ownedGame;
    CExSplitterWnd* m_main;
    CExSplitterWnd* m_left;
    CExSplitterWnd* m_right;
    CConsoleFunctions* m_functions;
    CConsoleObjects* m_objects;
    CConsoleView* m_view;
    CConsoleEdit* m_editor;
};
