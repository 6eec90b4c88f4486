/*
 * Holds a copy of one macro in m_macro and its text in the widget, with the document's modified
 * flag as the record that the two differ. Switching macros, deleting, compiling and losing the
 * focus all go through SaveIfChanged first, so a typed text is stored under its own macro before
 * m_macro is replaced. SetText clears the flag again, and an empty macro name goes together with
 * the read-only state.
 */
#include "client/console/windows/ConsoleEdit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

#include "client/console/ConsoleMacros.h"
#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/WindowHelpers.h"

CConsoleEdit::CConsoleEdit(MACRO_MAP& macros, CTableCatalog& tables, QWidget* parent, const CDisplaySettings* display)
    : CExRichEditView(parent, display), m_macros(macros), m_tables(tables) {
    setObjectName(QStringLiteral("ConsoleEdit"));
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    S_FONTSETTING font = FontOf(Display(), FONT_CONSOLE);
    if (font.face.empty()) font = {10, u"Courier", false, false};
    QFont qfont = MakeProgramFont(font);
    qfont.setStyleHint(QFont::TypeWriter);
    setFont(qfont);
    SetHeaderText(CStringTable::Get(kHeaderText));
    setReadOnly(true);
    showMessage = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
}

void CConsoleEdit::SetText(const QString& text) {
    setPlainText(text);
    // A new text starts without undo steps and unchanged.
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

void CConsoleEdit::ShowMacro(const QString& name) {
    SaveIfChanged();
    S_MACRO macro;
    // When the load fails, the macro shown before stays in place and editable.
    if (!ConsoleMacros::Load(m_macros, name.toLower().toStdU16String(), macro)) return;
    m_macro = std::move(macro);
    SetText(QString::fromStdU16String(m_macro.m_text));
    setReadOnly(false);
}

void CConsoleEdit::MacroDeleted(const QString& name) {
    SaveIfChanged();
    if (!HasMacro() || S_MACRO::Key(name.toStdU16String()) != S_MACRO::Key(m_macro.m_name)) return;
    m_macro = S_MACRO();
    // HasMacro tests the name, so it is emptied explicitly, whatever name a new S_MACRO starts
    // with.
    m_macro.m_name.clear();
    SetText(QString());
    setReadOnly(true);
}

void CConsoleEdit::SaveIfChanged() {
    if (!HasMacro() || !document()->isModified()) return;
    ConsoleMacros::Store(m_macros, m_macro, toPlainText().toStdU16String());
    document()->setModified(false);
}

void CConsoleEdit::Compile() {
    if (!HasMacro()) return;
    SaveIfChanged();
    // Compiles m_macro and not the widget's text, which is why changes are stored first.
    const QString message = m_macro.Compile(m_tables);
    if (!message.isEmpty() && showMessage) showMessage(message);
}

void CConsoleEdit::focusOutEvent(QFocusEvent* event) {
    SaveIfChanged();
    CExRichEditView::focusOutEvent(event);
}

void CConsoleEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    QAction* compile = menu->addAction(QStringLiteral("Compile"));
    compile->setData(ID_COMPILE);
    compile->setEnabled(HasMacro());
    connect(compile, &QAction::triggered, this, [this] { Compile(); });
    menu->exec(event->globalPos());
    // The standard menu belongs to the caller; exec has returned by now, so its actions are
    // finished with.
    delete menu;
}

bool CConsoleEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() && CExRichEditView::canInsertFromMimeData(source);
}

void CConsoleEdit::insertFromMimeData(const QMimeData* source) {
    // Only plain text enters a macro.
    if (source->hasText()) insertPlainText(source->text());
}
