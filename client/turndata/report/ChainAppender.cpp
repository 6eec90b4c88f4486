#include "client/turndata/report/ChainAppender.h"

#include "client/turndata/GameDBView.h"

CChainAppender::CChainAppender(CGameDBView& view, int32_t kind, const S_STORAGELINK& entry)
    : m_View(view), m_Kind(kind), m_Entry(entry) {}

S_STORAGELINK CChainAppender::Append(const void* record) {
    if (m_Entry.IsNone()) return {};
    const S_STORAGELINK link = m_View.AppendPlain(m_Kind, m_Entry, record);
    if (!link.IsNone()) m_Entry = m_View.EntryOfPage(link.page);  // the page appended to: the next append starts there
    return link;
}
