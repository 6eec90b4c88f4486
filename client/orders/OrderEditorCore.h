#pragma once
// COrderEditorCore: everything of the order editor that is not a window. It
// keeps the shown lines (the snapshot) and the one pending checker job, each
// behind its own lock, and holds the rules that turn checked lines into what
// the editor draws and into the three products of an orders text (a message
// on the clipboard, an order file, an item in the send queue).
//
// Threads: the snapshot and the pending request may be used from any thread
// (the checker writes the snapshot, the window reads and edits it); the static
// helpers are pure. Never hold both locks at once.
#include <QString>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/OrderRecords.h"

// Colours of the editor's text (0xBBGGRR values, as the program's colour settings).
enum EOrderColor : uint32_t {
    OC_COMMENT = 0x008000,
    OC_ERROR = 0x0000E1,
    OC_EDITED = 0xE10000,
    OC_TEXT = 0xFFFFFFFF,  // the system's window-text colour
};

// One piece of a drawn line: text, colour and whether it is bold.
struct S_ORDERRUN {
    QString text;
    uint32_t color = OC_TEXT;
    bool bold = false;
    friend bool operator==(const S_ORDERRUN& a, const S_ORDERRUN& b) {
        return a.text == b.text && a.color == b.color && a.bold == b.bold;
    }
};

// The order part of a text (what goes out) and whether any line differs from
// its normalised form (the validator is shown then).
struct S_PREPAREDTEXT {
    QString text;
    bool differs = false;
};

class COrderEditorCore {
public:
    // ---- shared records ----------------------------------------------------------------------
    S_ORDERSNAPSHOT Snapshot() const;
    S_GAMEKEY SnapshotKey() const;
    // Stores lines and key under a new generation (given back in generation when
    // asked); returns whether the key equals the one held before.
    bool StoreSnapshot(std::vector<S_ORDERLINE> lines, const S_GAMEKEY& key, uint64_t* generation = nullptr);
    // Replaces the lines from first to last (indexes, clamped) by their normalised
    // forms, with no error left; -1, -1 means all lines.
    void ReplaceByNormalized(int first, int last);
    // Drops empty lines at the end and appends a comment line.
    void AppendLine(const std::u16string& line);
    // The error text of a line (trailing blanks removed); empty for a correct line or none.
    QString TipOfLine(int index) const;

    // A new request replaces the one not yet taken.
    void SetPendingRequest(const S_ORDERREQUEST& request);
    S_ORDERREQUEST PendingRequest() const;

    // ---- pure rules --------------------------------------------------------------------------
    // The pieces of one line as drawn (the line break not included).
    static std::vector<S_ORDERRUN> LineRuns(const S_ORDERLINE& line, bool fontBold);
    // The part of a line that goes out: up to its first U+0001.
    static QString OrderPart(const std::u16string& line);
    // Line index of a character position of the text (counting line breaks before it).
    static int LineOfPosition(const QString& text, int position);
    // The checker's range rule: first -1 is line 0; last -1 is the end of the
    // text; a position right after a line break counts as the line before it.
    static void PositionsToLines(const QString& text, int first, int last, int& firstLine, int& lastLine);
    // Maps lines of the editor text to indexes of the imported lines, which
    // skip lines whose order part is empty. Returns false when the range holds no imported line.
    static bool TextLinesToRecords(const QString& text, int firstLine, int lastLine, int& firstRecord, int& lastRecord);
    // The checked line each line of the editor text stands for (-1 for a line
    // the import skips: nothing before U+0001), when the text holds exactly the
    // checked lines as written; empty when it does not (typed on, or lines
    // added elsewhere), and the text must then be drawn anew to show them.
    static std::vector<int> MatchTextLines(const QStringList& textLines, const std::vector<S_ORDERLINE>& lines);
    // Gives lines read back from an import the text after U+0001 that the
    // editor text had on them (the turn database keeps only the order part).
    static void KeepLineTails(const QString& text, std::vector<S_ORDERLINE>& lines);
    // Lines stored after the shown ones by another road (the map, the tables, a
    // send's marker) that the editor has not loaded yet, appended to the editor
    // text so that re-importing it does not drop them. A stored list that does
    // not begin with the shown lines (as written or normalised) adds nothing.
    // added (when given) tells how many lines were appended.
    static QString WithLinesAddedElsewhere(const QString& text, const std::vector<S_ORDERLINE>& shown,
                                           const std::vector<S_ORDERLINE>& stored, size_t* added = nullptr);
    // The text of an answered request: its range, each line cut at U+0001 and
    // ended by CR LF ("#finish" last when asked); normalised tells the lines' normalised forms instead.
    static S_PREPAREDTEXT PrepareRequestText(const S_ORDERREQUEST& request, bool normalized = false);
    // Header, text, "#end" and CR LF.
    static QString BuildMessage(const QString& header, const QString& text);
    // Start of the last "---- Marked to send at " (any case) in the text, -1 when none.
    static int LastMarkerPosition(const QString& text);
    // Clipboard text after copy or cut: CR removed, lines cut at U+0001, joined with CR LF.
    static QString CleanClipboardText(const QString& text);
    // The orders of an order file's text: lines up to the first "#end", without
    // "#order " lines, each ended by CR LF.
    static QString OrdersOfFile(const QString& fileText);
    // Reads order files (8-bit, the ANSI code page) into one text; on failure the
    // error names the file and nothing is returned.
    static std::optional<QString> LoadOrderFiles(const QStringList& paths, QString& error);
    // Writes a message as an order file (CR LF line ends, 8-bit in the ANSI code
    // page, readable by the owner only: it holds the race's password).
    static bool SaveOrderFile(const QString& path, const QString& message, QString& error);
    // Default file name of a race's turn: "%s%03d".
    static QString DefaultFileName(const S_GAMEKEY& key);

private:
    mutable std::mutex m_SnapshotLock;
    S_ORDERSNAPSHOT m_Snapshot;
    mutable std::mutex m_RequestLock;
    S_ORDERREQUEST m_Request;
};
