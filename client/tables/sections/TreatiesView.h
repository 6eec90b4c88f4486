#pragma once
// CTreatiesView: the treaties table in a window (the top pane of the notes
// frame), over CTreatiesTable. Its menu offers new, edit, delete, sign, break
// and close as the marked treaties allow; the treaty dialog is CTreatyEditor.
// UI thread only.
#include <QString>
#include <vector>

#include "client/tables/TableView.h"
#include "client/tables/sections/TreatiesTable.h"

class QMenu;

class CTreatiesView : public CTableView {
    Q_OBJECT
public:
    // The document outlives the view.
    explicit CTreatiesView(CGameParts& document, QWidget* parent = nullptr);

    CTreatiesTable& Commands() { return m_commands; }
    // Replace the question box and the treaty dialog (tests answer them).
    void SetQuestion(CTreatiesTable::Question ask) { m_ask = std::move(ask); }
    void SetEditor(CTreatiesTable::Editor edit) { m_edit = std::move(edit); }

    // The menu over the marked rows, its items enabled as they allow.
    void BuildMenu(QMenu& menu);
    bool Execute(int command);

protected:
    void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos) override;

private:
    CGameParts& m_document;
    CTreatiesTable m_commands;
    CTreatiesTable::Question m_ask;
    CTreatiesTable::Editor m_edit;
};
