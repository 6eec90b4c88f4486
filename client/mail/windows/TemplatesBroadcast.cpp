/*
 * Keeps bare pointers to the registered editors, which must unregister before they die, and asks
 * them in order of registration until one hands over its unsaved text.
 */
#include "client/mail/windows/TemplatesBroadcast.h"

#include <algorithm>

#include "client/mail/windows/TemplateEditor.h"

void CTemplatesBroadcast::Register(CTemplateEditor* editor) { m_editors.push_back(editor); }

void CTemplatesBroadcast::Unregister(CTemplateEditor* editor) {
    m_editors.erase(std::remove(m_editors.begin(), m_editors.end(), editor), m_editors.end());
}

bool CTemplatesBroadcast::HandOver(CTemplateEditor* asking, S_MAILTEMPLATEITEM& item) {
    for (CTemplateEditor* editor : m_editors)
        if (editor != asking && editor->HandOver(item)) return true;
    return false;
}
