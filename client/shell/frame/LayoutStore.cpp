/*
 * Ties the saving and restoring of a window's layout to the life of one object, whose two keyed
 * maps are filled during construction and read back during destruction.
 */
#include "client/shell/frame/LayoutStore.h"

CWindowLayoutRecord::CWindowLayoutRecord(QObject* window) : m_window(window) {
    if (auto* layoutWindow = dynamic_cast<ILayoutWindow*>(m_window.data())) layoutWindow->SaveLayout(*this);
}

CWindowLayoutRecord::~CWindowLayoutRecord() {
    // m_window turns null when the window is destroyed first; the cast then yields null and
    // nothing is restored.
    if (auto* layoutWindow = dynamic_cast<ILayoutWindow*>(m_window.data())) layoutWindow->RestoreLayout(*this);
}

void CWindowLayoutRecord::SetFlag(int32_t controlId, const QString& name, bool flag) {
    m_flags.emplace(Key{controlId, name}, flag ? 1 : 0);
}

bool CWindowLayoutRecord::GetFlag(int32_t controlId, const QString& name) const {
    auto it = m_flags.find(Key{controlId, name});
    return it != m_flags.end() && uint8_t(it->second) != 0;
}

void CWindowLayoutRecord::SetValue(int32_t controlId, const QString& name, int32_t value) {
    m_values.emplace(Key{controlId, name}, value);
}

int32_t CWindowLayoutRecord::GetValue(int32_t controlId, const QString& name) const {
    auto it = m_values.find(Key{controlId, name});
    return it == m_values.end() ? 0 : it->second;
}
