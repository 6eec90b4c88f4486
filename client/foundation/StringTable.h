#pragma once
// The user-interface string table of the chosen language, loaded at start from
// loc/ZELK_<lang>.xml: <strings><s id="40098">text</s>...</strings>.
// Texts are chosen by the numeric ids the program fixes; a missing id gives
// "#<id>" so a gap is visible rather than silent. Thread-safe after Load.
#include <QString>

class CStringTable {
public:
    // Replaces the table with the file's entries; false when the file is missing or malformed.
    static bool Load(const QString& path);
    // Adds or replaces one entry (built-in defaults, tests).
    static void Set(int id, const QString& text);
    static bool Has(int id);
    static QString Get(int id);
    // Get(id) with %s / %d / %1.. placeholders filled in order from args.
    static QString Format(int id, const QStringList& args);
};

inline QString LoadResString(int id) { return CStringTable::Get(id); }
