#pragma once
// The key of one turn database (turn, revision, race name) and the link to one
// of its records (page, slot), as the table model and the script interfaces
// carry them. Plain values, copied freely between threads.
#include <QString>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
// A record's place in the turn database: page and slot; page -1 means none.
struct S_STORAGELINK {
    int32_t page = -1;
    uint16_t slot = 0;

    S_STORAGELINK() = default;
    S_STORAGELINK(int32_t p, uint16_t s) : page(p), slot(s) {}
    bool IsNone() const { return page == -1; }
    void Clear() {
        page = -1;
        slot = 0;
    }
    friend bool operator==(const S_STORAGELINK& a, const S_STORAGELINK& b) {
        return a.page == b.page && a.slot == b.slot;
    }
    friend bool operator!=(const S_STORAGELINK& a, const S_STORAGELINK& b) { return !(a == b); }
    friend bool operator<(const S_STORAGELINK& a, const S_STORAGELINK& b) {
        return a.page != b.page ? a.page < b.page : a.slot < b.slot;
    }
};
#pragma pack(pop)

struct S_GAMEKEY {
    uint16_t turn = 0xFFFF;
    uint16_t revision = 0xFFFF;
    std::u16string raceName;

    S_GAMEKEY() = default;
    S_GAMEKEY(uint16_t t, uint16_t r, std::u16string race) : turn(t), revision(r), raceName(std::move(race)) {}

    bool IsValid() const { return turn != 0xFFFF && revision != 0xFFFF && !raceName.empty(); }
    // Numbers equal and race names equal ignoring case.
    friend bool operator==(const S_GAMEKEY& a, const S_GAMEKEY& b) {
        return a.turn == b.turn && a.revision == b.revision &&
               QString::fromUtf16(a.raceName.data(), qsizetype(a.raceName.size()))
                       .compare(QString::fromUtf16(b.raceName.data(), qsizetype(b.raceName.size())),
                                Qt::CaseInsensitive) == 0;
    }
    friend bool operator!=(const S_GAMEKEY& a, const S_GAMEKEY& b) { return !(a == b); }
};
