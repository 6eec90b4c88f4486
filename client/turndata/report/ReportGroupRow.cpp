#include "client/turndata/report/ReportGroupRow.h"

#include <array>
#include <utility>

#include "client/foundation/TextScan.h"
#include "client/turndata/report/ReportScan.h"
#include "platform/report/ReportVocabulary.h"

namespace {

// The writer's columns in its order: every one of the reader's groups, a rival's up to their speed.
static_assert(ReportVocabulary::GroupColumn::Count == 16 && ReportVocabulary::RivalGroupColumn::Speed == 9);

constexpr CFixedRowFormat kOwnGroupRow("%d %d %s %f %f %f %f %s %f %s %s %s %f %f %s %s");
constexpr CFixedRowFormat kOtherGroupRow("%d %s %f %f %f %f %s %f %s %f");

int ReadByFormats(std::string_view line, S_GROUPROW& row) {
    float* t = row.tech;
    int got = ScanReportRow<kOwnGroupRow>(line, &row.number, &row.ships, &row.type, &t[0], &t[1], &t[2], &t[3],
                                          &row.cargo, &row.load, &row.destination, &row.origin, &row.range, &row.speed,
                                          &row.mass, &row.fleet, &row.state);
    if (got != 16) {
        row.number = -1;
        got = ScanReportRow<kOtherGroupRow>(line, &row.ships, &row.type, &t[0], &t[1], &t[2], &t[3], &row.cargo,
                                            &row.load, &row.destination, &row.speed);
    }
    return got;
}

#if defined(ZELK_REPORT_ROW_WORDS)

enum class E_READ {
    All,     // every field, as ScanReportRow gives them
    Short,   // fewer than all: ScanReportRow stops short of them too
    Unsure,  // left to ScanReportRow (a sign, an exponent, a long number...)
};

// The numbers of a format's fields, each in the slot of its kind (a word is
// taken from the row's words when the row is known).
template <size_t N>
struct S_FIELDS {
    int32_t d[N];
    float f[N];
};

// The fields of F from the row's words, as ScanReportRow's word by word
// reading takes them: a word of plain digits (with a "." for "%f") is its
// number; a word no number starts with ends the reading there; anything else
// is left to ScanReportRow. Words past the format's fields are not looked at.
template <CFixedRowFormat F>
[[gnu::always_inline]] inline E_READ ReadFields(const reportrow::CRowSpans& words,
                                                S_FIELDS<reportrow::kFieldCount<F>>& out) {
    constexpr auto& fields = reportrow::kFields<F>;
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    E_READ read = E_READ::All;
    auto field = [&]<size_t I>(std::integral_constant<size_t, I>) {
        constexpr textscan::S_SCANOP op = fields[I];
        static_assert(op.conversion == 's' || op.conversion == 'd' || (op.conversion == 'f' && !op.isLong));
        if (I >= words.Count()) {
            // The row ends before the field: ScanReportRow counts the fields before it.
            read = E_READ::Short;
            return false;
        }
        if constexpr (op.conversion == 's') {
            return true;
        } else {
            constexpr bool real = op.conversion == 'f';
            uint64_t value = 0;
            size_t point = 0;
            if (words.Digits(I, real, value, point)) {
                if constexpr (real)
                    out.f[I] = float(point ? double(value) / kPow10[point] : double(value));
                else
                    out.d[I] = int32_t(value);  // at most eight digits
                return true;
            }
            const unsigned first = static_cast<unsigned char>(words.Word(I)[0]);
            const bool startsNumber =
                first == '+' || first == '-' || textscan::IsDigitUnit(first) || (real && first == '.');
            read = startsNumber ? E_READ::Unsure : E_READ::Short;
            return false;
        }
    };
    [&]<size_t... I>(std::index_sequence<I...>) { (field(std::integral_constant<size_t, I>{}) && ...); }
    (std::make_index_sequence<reportrow::kFieldCount<F>>{});
    return read;
}

#endif

}  // namespace

int ReadGroupRow(std::string_view line, S_GROUPROW& row) {
#if defined(ZELK_REPORT_ROW_WORDS)
    // Rows shorter than eight bytes hold too few words for either format.
    if (line.size() >= 8 && line.size() <= reportrow::CRowSpans::kMaxBytes) {
        const reportrow::CRowSpans words(line.data(), line.size());
        S_FIELDS<16> own;
        const E_READ asOwn = ReadFields<kOwnGroupRow>(words, own);
        if (asOwn == E_READ::All) {
            row.number = own.d[0];
            row.ships = own.d[1];
            row.type = words.Word(2);
            for (int i = 0; i < 4; ++i) row.tech[i] = own.f[3 + i];
            row.cargo = words.Word(7);
            row.load = own.f[8];
            row.destination = words.Word(9);
            row.origin = words.Word(10);
            row.range = words.Word(11);
            row.speed = own.f[12];
            row.mass = own.f[13];
            row.fleet = words.Word(14);
            row.state = words.Word(15);
            return 16;
        }
        if (asOwn == E_READ::Short) {
            S_FIELDS<10> other;
            if (ReadFields<kOtherGroupRow>(words, other) == E_READ::All) {
                row.number = -1;
                row.ships = other.d[0];
                row.type = words.Word(1);
                for (int i = 0; i < 4; ++i) row.tech[i] = other.f[2 + i];
                row.cargo = words.Word(6);
                row.load = other.f[7];
                row.destination = words.Word(8);
                row.speed = other.f[9];
                return 10;
            }
        }
    }
#endif
    return ReadByFormats(line, row);
}
