#pragma once
// Small services shared by the games manager, the order handlers, the report
// writers and the host: number parsing and printing for order arguments, name
// checks, folder helpers and the numbers in a message file's name. None keeps
// state; all are safe to call from any thread. Paths are UTF-8 (file names
// made from game and race names go through code page 866 first).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/kernel/KernelText.h"

namespace VORLAX_KERNEL {

class CSecureFile;

// Code pages of the server's names: names that become file names, and paths quoted in log lines.
constexpr int kFileNameCodePage = 866;
constexpr int kLogPathCodePage = 1251;
// The longest game name the server accepts.
constexpr size_t kMaxGameNameLength = 64;

// atoi of the text, made positive; 0 for a text of only "-", ".", "+" and
// "0" (the empty text too); -1 for any other text that reads as 0 (not a number).
int32_t ParseUnsigned(std::string_view text);
// The same with the sign kept.
int32_t ParseSigned(std::string_view text);
// |atof| of the text, at most 100000, rounded to two decimals; 0 for no number.
double ParseReal(std::string_view text);

std::string UnsignedToString(uint32_t value);
// "%g" of the value rounded to two decimals.
std::string RealToString(double value);

// The names an order may give to a planet, ship type, fleet or science: the
// empty name is allowed; "-", "max" and "ship" (any case) are not.
bool IsAllowedName(std::string_view name);

// A game name that may become a folder of the server's root: 1 to 64
// characters, each a letter (Latin, or Cyrillic in code page 866), a digit,
// "_" or "-". Every name that comes from outside is checked with it before a
// path is built.
bool IsValidGameName(std::string_view name);

// A game or race name as one path component: code page 866 to UTF-8.
std::string NameToPathComponent(std::string_view name);

// The database file of a game's data folder as it stands ("none" when it is
// missing): every save writes a new file and renames it over the old one, so
// another stamp means the game was saved since.
std::string DatabaseStamp(const std::string& dataFolder);

// True when the path names an existing folder.
bool FolderExists(const std::string& path);
// Makes one folder (its parent must exist); false when it exists already or cannot be made.
bool CreateFolder(const std::string& path);
// Removes a folder with everything inside, depth first, never following a
// symbolic link (a link is removed, not what it points to). Entries that cannot
// be removed are skipped; true when the folder itself is gone.
bool RemoveFolderTree(const std::string& path);

// The turn and the sequence number at the end of a message file's stem:
// "...TTTNN.irp" (two-digit listing number, extension in any case) or
// "...TTTNNN.<ext>" for the other kinds. False when the name has no extension,
// a stem too short or no numbers there.
bool ParseMessageFileName(std::string_view name, int32_t& turn, int32_t& sequence);

// The next line of a request or list file; "" at its end or when it is not open.
std::string RequestLine(CSecureFile& file);
// The first blank-separated word of a line; "" for a line without one.
std::string LeadingWord(const std::string& line);
// The tab-separated fields of a journal or marker line (one field for a line without a tab).
std::vector<std::string> SplitTabs(const std::string& line);
// 64 bits from the system's generator of secrets, as 16 hex digits.
std::string SecretHexDigits();

}  // namespace VORLAX_KERNEL
