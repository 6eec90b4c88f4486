#pragma once
// CConsoleEdit: the macro editor under the console screen. It shows the text
// of one macro of the program's macro map (a copy) in the program font
// "Console", and stores a changed text back (to the macro's file and the map)
// when it loses the focus, before another macro is shown and before a macro
// is deleted. Read-only while no macro is shown. User-interface thread.
#include <QObject>
#include <functional>

#include "client/foundation/StringIds.h"
#include "client/script/statements/Macro.h"
#include "client/widgets/ExRichEditView.h"

class CTableCatalog;
class CConsoleEdit : public CExRichEditView {
    Q_OBJECT
public:
    static constexpr int ID_COMPILE = 32971;
    static constexpr int kHeaderText = STRID::MacroHeader;

    // macros: the program's macros the editor shows and stores into, compiled
    // against the program's table catalog; both outlive it.
    // display: the program's fonts (null: the console font's default); they outlive the editor.
    CConsoleEdit(MACRO_MAP& macros, CTableCatalog& tables, QWidget* parent = nullptr,
                 const CDisplaySettings* display = nullptr);

    // Shows the macro of that name (after storing a changed one).
    void ShowMacro(const QString& name);
    // The named macro was deleted: forgotten when it is the one shown.
    void MacroDeleted(const QString& name);
    // Stores the text when it was changed.
    void SaveIfChanged();
    // Compiles the shown macro; a compile error is shown to the user.
    void Compile();
    bool HasMacro() const { return !m_macro.m_name.empty(); }
    const S_MACRO& Macro() const { return m_macro; }
    // Where compile errors are shown (a message box unless replaced).
    std::function<void(const QString&)> showMessage;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void SetText(const QString& text);

    MACRO_MAP& m_macros;
    CTableCatalog& m_tables;
    S_MACRO m_macro;
};
