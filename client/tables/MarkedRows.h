#pragma once
// What a drag of table rows carries: the rows of one turn database by record
// (the game key, then each row's storage link and name, in display order).
// Between windows of the program it travels as our own MIME type
// (kMarkedRowsMimeType, a versioned binary form); every other program gets
// the row names as plain text, one a line. Plain values, any thread.
#include <QByteArray>
#include <QMimeData>
#include <QPointer>
#include <optional>
#include <vector>

#include "client/script/GameKey.h"

class CTableView;

struct S_NAMEDLINK {
    S_STORAGELINK link;
    std::u16string name;
    bool operator==(const S_NAMEDLINK& o) const {
        return link.page == o.link.page && link.slot == o.link.slot && name == o.name;
    }
};

struct S_MARKEDROWS {
    S_GAMEKEY key;
    std::vector<S_NAMEDLINK> rows;
};

inline constexpr char kMarkedRowsMimeType[] = "application/x-zelk-marked-rows";

// Binary form: version 1, turn, revision, race name, count, then page, slot
// and name per row (little-endian, names UTF-16).
QByteArray EncodeMarkedRows(const S_MARKEDROWS& rows);
// Nothing for another version, a cut or damaged record, or bytes left over.
std::optional<S_MARKEDROWS> DecodeMarkedRows(const QByteArray& bytes);
// The row names, one a line.
QString MarkedRowsText(const S_MARKEDROWS& rows);

// The drag's data: both forms, and the view the rows come from (which decides
// what a drop on a window of the program does).
class CMarkedRowsMime : public QMimeData {
    Q_OBJECT
public:
    CMarkedRowsMime(const S_MARKEDROWS& rows, CTableView* source);
    CTableView* Source() const { return m_source; }

private:
    QPointer<CTableView> m_source;
};
