#pragma once
// Conversions between 8-bit code-page text and UTF-16. Code pages are named by
// their Windows numbers, as stored files and settings carry them. Single-byte
// pages go through 256-entry tables built once from iconv; UTF-8 through iconv.
// All functions are thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace CodePage {

enum : int {
    Cp866 = 866,    // DOS Cyrillic ("ALT")
    Cp855 = 855,    // the mail table's "x-mac-cyrillic" row
    Cp1251 = 1251,  // Windows Cyrillic ("ANSI")
    Cp1252 = 1252,
    MacCyrillic = 10007,
    Koi8R = 20866,
    Koi8U = 21866,
    Iso88595 = 28595,
    Utf8 = 65001,
};

// Character placed for a byte with no mapping, and byte for a character with none.
constexpr char16_t kUnmappedChar = u'\uFFFD';
constexpr char kUnmappedByte = '?';

// The "ANSI code page" that 8-bit texts without a code page of their own are
// read and written in: Windows-1251 unless set.
int AnsiCodePage();
void SetAnsiCodePage(int cp);

bool IsSupported(int cp);
// iconv's name for a code page number, or nullptr.
const char* IconvName(int cp);

// Converts the whole input (embedded NUL bytes included). *exact is cleared
// when some byte or character had no mapping. An unsupported code page
// converts nothing and clears *exact.
std::u16string ToUtf16(std::string_view bytes, int cp, bool* exact = nullptr);
std::string FromUtf16(std::u16string_view text, int cp, bool* exact = nullptr);

// Byte-for-byte recoding between two code pages through UTF-16.
std::string Recode(std::string_view bytes, int fromCp, int toCp, bool* exact = nullptr);

// UTF-8 helpers used at XML and Qt boundaries.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace CodePage
