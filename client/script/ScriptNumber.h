#pragma once
// Number rules of the script language: numbers are 32-bit floats, read from
// text by a strict locale-independent decimal grammar (leading blanks, sign,
// digits, optional fraction and exponent; no inf, nan or hex) and written as
// the integer when whole, else with two decimals ("%.2f"). Every conversion to
// an integer is defined for any float: NaN gives 0 and values beyond the
// 32-bit range saturate. Stateless and thread-safe.
#include <cstdint>
#include <string>
#include <string_view>

namespace ScriptNumber {

// The longest leading number of the text (0 when there is none); *consumed
// gets the code units used, 0 when no number starts the text.
double Parse(std::u16string_view text, size_t* consumed = nullptr);
// True when the number grammar consumes the whole text; the empty text counts.
bool IsWholeNumber(std::u16string_view text);
// The C run time's _wtof and _wtoi: leading number, 0 when none; _wtoi saturates.
double WToF(std::u16string_view text);
int32_t WToI(std::u16string_view text);

// Truncation toward zero, defined for every float.
int32_t ToInt(double v);
// Adds 0.5 and truncates toward zero: the rule for whole arguments.
int32_t RoundAddHalf(double v);
// Rounds halves away from zero.
int32_t RoundHalfAway(double v);
// a % b with the sign of a; 0 when b is 0 or for INT32_MIN % -1.
int32_t Remainder(int32_t a, int32_t b);

// "%.2f" of the value widened to double, always with ".".
std::u16string FormatFixed2(double v);
// The integer form when the float equals its truncation to a 32-bit integer, else FormatFixed2.
std::u16string Format(float v);
std::u16string FormatInt(int64_t v);

}  // namespace ScriptNumber
