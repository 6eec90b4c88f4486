/*
 * Builds the search field and its button and turns each confirmation into either a new search or a
 * step to the next hit. m_NewSearch decides between the two: typing sets it, and starting a search
 * clears it. The searching and the list of hits belong to the map, not to the panel.
 */
#include "client/mapview/windows/MapSearch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "client/foundation/StringTable.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/ZELKView.h"

namespace MapsMode {

bool CMapSearch::Create(CZELKView* view) {
    m_View = view;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(new QLabel(CStringTable::Get(MAPPANELTEXT::SEARCH_LABEL), this));
    m_Edit = new QLineEdit(this);
    m_Edit->setMinimumWidth(140);
    row->addWidget(m_Edit);
    auto* find = new QToolButton(this);
    find->setText(CStringTable::Get(MAPPANELTEXT::SEARCH_BUTTON));
    row->addWidget(find);
    // textEdited reports the user's typing only; a setText from code would not start a new search.
    connect(m_Edit, &QLineEdit::textEdited, this, [this] { m_NewSearch = true; });
    // Enter in the field reaches the panel, which searches (OnOK).
    connect(find, &QToolButton::clicked, this, &CMapSearch::OnOK);
    // CMapPanels::Open gives the focus to the panel, and the proxy passes it to the field, so
    // typing can start at once.
    setFocusProxy(m_Edit);
    adjustSize();
    return true;
}

void CMapSearch::OnOK() {
    if (!m_View) return;
    if (!m_NewSearch) {
        m_View->Selection().ShowNextHit();
        return;
    }
    const QString text = m_Edit->text();
    // Blank text leaves m_NewSearch set, so the next Enter is again treated as a new search.
    if (text.trimmed().isEmpty()) {
        QApplication::beep();
        return;
    }
    m_NewSearch = false;
    m_View->Selection().Search(text);
}

}  // namespace MapsMode
