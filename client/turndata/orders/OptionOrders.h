#pragma once
// COptionOrders: the order commands that change no game record: comments
// ("#"), the race's options ("O"), quitting ("Q") and the report layout ("Z").
// They only check and normalise the line. Stateless; any thread.
#include <QString>
#include <string>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/orders/OrderOutcome.h"

class COptionOrders {
public:
    // Game option flag: the game's reports list its options (this system's server).
    static constexpr uint32_t kOptionsListed = GO_OPTIONSREAD;
    // Letters of the report sections a "Z" line may name (case-sensitive).
    static constexpr char16_t kReportSections[] = u"AWvsStTBbmiharwpPFGguZL";

    static void Comment(const std::u16string& line, S_ORDEROUTCOME& out);
    static void Options(const std::u16string& line, uint32_t options, S_ORDEROUTCOME& out);
    static void Quit(const std::u16string& line, uint32_t options, S_ORDEROUTCOME& out);
    static void ReportLayout(const std::u16string& line, S_ORDEROUTCOME& out);

    // True when the whole text is one plain mail address: a local part of
    // letters, digits and "._+-" (no leading, trailing or doubled "."), "@", and
    // a domain of at least two labels of letters, digits and "-" whose last
    // label is letters only; at most 64 characters, the longest word the server
    // keeps. Anything around or inside an address makes it fail.
    static bool IsMailAddress(const QString& text);
};
