#pragma once
// Text helpers of the client: code-page boundaries, splitting, trimming, the
// strict number test, rounding and mail-address checks. Stateless and
// thread-safe. Wide text is UTF-16: std::u16string in records and the script
// engine, QString in windows and settings.
#include <QString>
#include <list>
#include <string>
#include <string_view>
#include <vector>

// n bytes in the code page (falling back to the ANSI code page when the page is
// unknown); the result ends at the first NUL character.
std::u16string MultiByteToWString(size_t n, const char* bytes, int codePage);
// To Windows-1251; the result ends at the first NUL byte.
std::string WideToCp1251(const QString& text);
std::u16string CStringToWString(const QString& text);
QString WStringToCString(std::u16string_view text);

// Strict, locale-independent decimal number: optional leading white space,
// sign, digits with an optional "." fraction, optional exponent. "inf", "nan"
// and hexadecimal forms are not numbers. *consumed gets the units parsed.
double ParseNumber(std::u16string_view text, size_t* consumed);
// True when the whole text is a number (the empty text counts as one).
bool IsNumber(std::u16string_view text);
float RoundToHundredths(float x);

std::vector<std::u16string> SplitLines(const std::u16string& text);
std::vector<std::u16string> SplitString(const std::u16string& text, char16_t separator);
std::vector<std::u16string> SplitStringAny(const std::u16string& text, const std::u16string& separators);
void SplitToList(const QString& text, QChar separator, std::list<QString>& list);

void TrimLeftChar(std::u16string& text, char16_t c);
void TrimTrailingColons(std::u16string& text);
void TrimChars(const char16_t* set, std::u16string& text);

// The text itself when some part of it is letters/digits "@" letters/digits
// "." letters; otherwise the empty text.
QString CheckMailAddress(const QString& text);
void NormalizeMailAddressList(QString& text);
