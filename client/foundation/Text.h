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

// The client's one set of text conversions; no file keeps a copy of its own.
// UTF-16 between the records (std::u16string) and the windows (QString): the
// whole text one way; the other way the text ends at its first NUL character,
// as fixed-size fields do (QString::toStdU16String() keeps everything).
QString WStringToCString(std::u16string_view text);
std::u16string CStringToWString(const QString& text);
// Bytes in the ANSI code page (chat records, names of files and folders of
// earlier versions) and UTF-16, whole. A character without a byte in the code
// page becomes '?' and clears *exact.
std::u16string AnsiToWString(std::string_view bytes);
QString AnsiToCString(std::string_view bytes);
std::string WStringToAnsi(std::u16string_view text, bool* exact = nullptr);
std::string CStringToAnsi(const QString& text, bool* exact = nullptr);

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
