#pragma once
// CWindowLayoutRecord: the short-lived record of a window's visible layout
// behind the main frame's focus mode. Making it has the window save its
// layout (the window records what is visible and hides its bars); destroying
// it has the window restore it (the window shows again what it recorded), so
// releasing the holder always gives the layout back. Nothing of it is stored
// on disk.
//
// Items are keyed by (control id, setting name): ids first, then names in
// ordinal order. Storing a key that is already there keeps the first value;
// reading a key never stored gives false or 0. The game's child frame uses
// the base record's own items; the main frame uses the flags and values here.
// User-interface thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <utility>

#include "client/widgets/BaseBar.h"

class CWindowLayoutRecord : public CWindowLayout {
public:
    // The window saves its layout into this record at once; a null window, or
    // one that is no ILayoutWindow, does nothing.
    explicit CWindowLayoutRecord(QObject* window);
    // The window restores its layout from this record while it still exists.
    ~CWindowLayoutRecord();
    CWindowLayoutRecord(const CWindowLayoutRecord&) = delete;
    CWindowLayoutRecord& operator=(const CWindowLayoutRecord&) = delete;

    QObject* Window() const { return m_window; }

    void SetFlag(int32_t controlId, const QString& name, bool flag);
    bool GetFlag(int32_t controlId, const QString& name) const;
    void SetValue(int32_t controlId, const QString& name, int32_t value);
    int32_t GetValue(int32_t controlId, const QString& name) const;

private:
    using Key = std::pair<int32_t, QString>;
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const {
            if (a.first != b.first) return a.first < b.first;
            return QString::compare(a.second, b.second, Qt::CaseSensitive) < 0;
        }
    };
    QPointer<QObject> m_window;
    std::map<Key, int32_t, KeyLess> m_flags;
    std::map<Key, int32_t, KeyLess> m_values;
};
