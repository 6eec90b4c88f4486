#pragma once
// One cell of a table row: a value with its display text and colours. The
// text of a number is formatted lazily (always with "." as the decimal point)
// by the first reader that needs it. No lock: a row is filled by one thread
// and only read once published.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/script/CellText.h"

// Colour data of a row or a cell, carried unchanged for the table views.
struct S_TABLEELEMCOLOR {
    uint32_t values[5] = {0, 0, 0, 0, 0};
    uint8_t flag = 0;
};

// Map position of the object a row shows.
struct S_COORDINATE {
    float x = 0.0f;
    float y = 0.0f;
};

struct S_TABLECELL {
    enum Kind : int32_t { CK_TEXT = 0, CK_INT = 1, CK_FLOAT = 2, CK_DATETIME = 3, CK_EMPTY = 4 };

    // A table of tens of thousands of rows holds hundreds of thousands of
    // cells, and a filter walks them all: a cell takes 32 bytes, two to a
    // cache line, so that the first four cells of a row lie in two lines.
    // The kind and the flags sit in the text's spare bytes; a date shares
    // its bytes with the numbers (a cell holds one or the other, as its kind
    // says), and a number keeps its text empty until it is shown.
    [[no_unique_address]] CCellText m_text;
    int8_t m_kind = CK_INT;
    uint8_t m_defaultTextColor = 1;   // 0: m_textColor, else the view's colour
    uint8_t m_defaultBackground = 1;  // 0: m_background, else the view's colour
    uint8_t m_textValid = 0;
    // The integer in the low half of the date, the float in the high half:
    // a date of the years 1970 to 2106 leaves the float +0, and Number()
    // reads every date as 0.
    union {
        struct {
            int32_t m_int;
            float m_float;
        };
        int64_t m_time = 0;  // seconds since 1970, kind 3
    };
    uint32_t m_textColor = 0;
    uint32_t m_background = 0;

    // Where in a cell a reader's fetch ahead points: at the kind, with the
    // text's length before it and the numbers after it (a cell array starts
    // on a cache line, so each cell lies in one line).
    static constexpr size_t kFetchOffset = 12;

    // The cell's float, 0 for a date (whose bytes hold the date): what totals
    // and the extremes of a column read, whatever the kind of the cell.
    float Number() const { return m_kind == CK_DATETIME ? 0.0f : m_float; }

    // Kind 4 for the empty text, else kind 0; the numbers are the text's leading number.
    void SetText(std::u16string_view text);
    // A new cell in place, keeping the memory of its text (a refill reuses rows).
    void Reset() {
        m_text.clear();
        m_kind = CK_INT;
        m_defaultTextColor = 1;
        m_defaultBackground = 1;
        m_textValid = 0;
        m_time = 0;  // and the numbers
        m_textColor = 0;
        m_background = 0;
    }
    void SetInt(int32_t value) {
        m_int = value;
        m_float = float(value);
        m_kind = CK_INT;
        m_textValid = 0;
    }
    // The integer value is the float truncated toward zero (saturating, NaN
    // gives 0: the script's rule for every float to integer).
    void SetFloat(float value) {
        m_float = value;
        m_int = value != value            ? 0
                : value >= 2147483647.0f  ? INT32_MAX
                : value <= -2147483648.0f ? INT32_MIN
                                          : int32_t(value);
        m_kind = CK_FLOAT;
        m_textValid = 0;
    }
    void SetTime(int64_t seconds) {
        m_time = seconds;
        m_kind = CK_DATETIME;
        m_textValid = 0;
    }
    // Formats the display text when it is stale.
    void UpdateText();
    // Empty becomes integer 0; a text that is a whole number becomes an integer
    // or float cell (its display text is kept).
    void DetectNumber();
    // True when a sorts after b: by float value when neither is text, else by
    // display text (case-sensitive). Neither cell changes.
    static bool IsGreater(const S_TABLECELL& a, const S_TABLECELL& b);

    // Local date and time in the long form of the user's locale; empty for a
    // time that cannot be shown.
    static std::u16string FormatDateTime(int64_t seconds);
};
