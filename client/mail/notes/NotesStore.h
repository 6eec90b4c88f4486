#pragma once
// CNotesStore: a game's notes, at most one per turn, kept in
// "<game>.misc/notes.xml" ("root" with one "turn" element per note: "num",
// "type" "normal" or "urgent", "created", "lastmodified" and the text with
// LF line ends). A note is found by its number only when exactly one element
// carries it. Every change marks the store modified; Save writes it through
// a temporary file (creating the folder), and a file that could not be read
// is kept as "notes.xml.damaged" before it is replaced. UI thread.
#include <QString>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

struct S_NOTE {
    S_NOTE();
    int turn = -1;  // -1: no note
    int64_t created = 0;
    int64_t lastModified = 0;
    std::u16string text;
    int type = 0;  // 1 normal, 2 urgent, 0 anything else
};

class CNotesStore {
public:
    enum Type { kOther = 0, kNormal = 1, kUrgent = 2 };

    // Reads the file; a missing or malformed file gives no notes (the file is not touched).
    void Load(const QString& path);
    const QString& Path() const { return m_path; }
    bool IsModified() const { return m_modified; }
    // Writes a modified store; false with a log line (the store stays modified).
    bool Save();

    struct S_ENTRY {
        int turn;
        int type;
    };
    // The notes by turn, highest first; equal numbers keep the file's order.
    std::vector<S_ENTRY> List() const;
    bool ReadNote(int turn, S_NOTE& note) const;
    std::vector<S_NOTE> ReadAllNotes() const;

    // Each answers whether the note existed exactly once and changed.
    bool SetText(int turn, const std::u16string& text);
    bool Delete(int turn);
    bool ToggleUrgent(int turn);
    // The note takes the number the text starts with (0 without digits) when
    // no note has it; the new number, or -1 when nothing changed.
    int Renumber(int turn, const QString& text);
    // A new "normal" note for the first turn from `fromTurn` up that has none; its number.
    int NewNote(int fromTurn);

    static int TypeOf(const char* text);

private:
    pugi::xml_node FindOne(int turn) const;
    void Touch(pugi::xml_node element);

    QString m_path;
    pugi::xml_document m_document;
    bool m_modified = false;
    bool m_damaged = false;
};
