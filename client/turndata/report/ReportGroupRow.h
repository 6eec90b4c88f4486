#pragma once
// A row of a race's groups table, as the report writes it: the reader's own
// groups with all 16 columns, a rival's with the first 10 of its own.
#include <cstdint>
#include <string_view>

struct S_GROUPROW {
    int32_t number = -1;  // -1 in a rival's row, which numbers no group
    int32_t ships = 0;
    std::string_view type, cargo, destination;
    float tech[4] = {0, 0, 0, 0};
    float load = 0, speed = 0;
    // The range column's number where the reading found it at once: "-"
    // (none, 0) or a number of the usual form, its nearest float. When
    // rangeRead is false the caller reads the `range` word itself. Only in a
    // row of the reader's own groups (count 16).
    float rangeNumber = 0;
    bool rangeRead = false;
    // Only in a row of the reader's own groups. Its mass column is read as
    // a number, as the format has it, but not kept: no reader of the rows
    // takes it.
    std::string_view origin, range, fleet, state;
};

// Reads a row by the columns of the reader's own groups and, when that does
// not give all 16, by those of a rival's: returns 16, or the count of a
// rival's columns read (10 when all were, with number -1). A row used for
// the row before may be passed again: it then holds what a new one would,
// but for the four views past a rival's ten columns, which are left
// unspecified when the count is 10. The fields are
// those ScanReportRow gives by the two formats, the words views of the line.
// A usual row (16 to 128 bytes, every number a few plain digits, two after a
// "." where the column holds a fraction) is read in one pass: its words found
// at once and its numbers converted straight from their bytes, two at a time
// or, with the 32-byte instructions, four. A row of other numbers is read
// field by field from the same words; any other row is read by
// ScanReportRow. The pass uses the processor's 32-byte instructions where it
// has them (ReadGroupRowWide), else those every processor of the program's
// kind has (ReadGroupRowPlain): the same fields either way.
int ReadGroupRow(std::string_view line, S_GROUPROW& row);

// Two rows read as two calls of ReadGroupRow read them, each into its own
// row and count, field for field and bit for bit. The wide reading takes
// both rows' words and numbers side by side: a row's reading waits on its
// own steps' results, and the processor fills those waits with the other
// row's steps.
void ReadGroupRowPair(std::string_view first, std::string_view second, S_GROUPROW& firstRow, S_GROUPROW& secondRow,
                      int& firstCount, int& secondCount);

// The reading by the instructions every processor of the program's kind has.
int ReadGroupRowPlain(std::string_view line, S_GROUPROW& row);
// The reading by the 32-byte instructions (AVX2, with BMI1 and BMI2): false,
// nothing read, on a processor without them (or with a standard library that
// lays its string views out otherwise than the reader writes them); else the
// count in *count.
bool ReadGroupRowWide(std::string_view line, S_GROUPROW& row, int& count);
