#pragma once
// CConsoleWindow: the window of the script console, a thin widget over the
// CConsole core: it paints the character cells in the program font
// "Console", turns keys, mouse marking and the clipboard into the core's
// operations, and shows the caret while it has the focus. It owns the core
// (and so the command thread) and lives on the user-interface thread.
#include <QWidget>
#include <memory>

#include "client/console/Console.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/widgets/WindowInterfaces.h"

class CDisplaySettings;
class CTableCatalog;
class CProfile;
class IUiQueue;

class CConsoleWindow : public QWidget, public IHotKeyWindow {
    Q_OBJECT
public:
    // The window's control id.
    static constexpr int kControlId = 7517;
    // Pixels of the raised frame around the cells.
    static constexpr int kFrame = 2;

    // game: the document the console runs against; macros and tables: the
    // program's macros and table catalog, which outlive the window; profile: where the screen size is
    // kept (null: the application's).
    // shutdown: the program's shutdown event, handed to the console's command thread (null: none).
    // display: the program's fonts, for the console font (null: its default); they outlive the window.
    CConsoleWindow(IConsoleGame* game, MACRO_MAP& macros, CTableCatalog& tables, QWidget* parent = nullptr,
                   CProfile* profile = nullptr, CEvent* shutdown = nullptr, const CDisplaySettings* display = nullptr);
    ~CConsoleWindow() override;

    CConsole& Console() { return *m_console; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    QSize sizeHint() const override;
    // A batch run of the simulator; false (after a beep) unless the console waits for a command.
    bool Run(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, const std::u16string& macroName);
    void Copy();
    void PasteClipboard();
    // The program's hot-key table: while the window has the focus, the
    // console's entries are registered in the registry its host handed it
    // and fire their commands. Without both the default keys work (Ctrl+X,
    // Ctrl+C, Ctrl+V, Up, Down, Ctrl+Break).
    void SetHotKeyTable(const HotKeyTable* table) { m_hotKeys = table; }
    // A console command (the table's commands and Copy, Paste).
    void OnCommand(int command);

signals:
    // Esc on the command line: the frame closes.
    void closeRequested();
    // The screen size changed: the view places the window again.
    void sizeChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    void TakeSize();
    QRect CellsToPixels(const S_CELLRECT& r) const;
    QRect CaretRect() const;
    // The registry the console's keys go to: none until both the table and the registry were handed.
    CGlobalHotKeys* HotKeyRegistry() const { return m_hotKeys ? GlobalHotKeys() : nullptr; }

    std::unique_ptr<IUiQueue> m_ui;
    std::unique_ptr<CConsole> m_console;
    const CDisplaySettings* m_display;
    QFont m_font;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    QRect m_caret;
    const HotKeyTable* m_hotKeys = nullptr;
};
