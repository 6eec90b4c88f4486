#pragma once
// The layouts of the reports: one letter per section, written in order.
#include <string_view>

namespace VORLAX_KERNEL {

inline constexpr std::string_view DefaultRaceLayout = "AWevsStTBbmiharwpPFGguE";
inline constexpr std::string_view GmLayout = "AWefvsStTBbmiharwpPFGguE";
// A report requested without a layout word: no battles and no bombings.
inline constexpr std::string_view RequestedReportLayout = "AWevsStTmiharwpPFGguE";

// The race report's layout: exactly "Z" stands for the default layout.
inline std::string_view ChooseRaceLayout(std::string_view requested) {
    return requested == "Z" ? DefaultRaceLayout : requested;
}

}  // namespace VORLAX_KERNEL
