/*
 * Turns outside text into values and paths, and handles the folders those paths lead to. Number
 * and order-name parsing goes to the turn subsystem, while game names are checked here byte by
 * byte and then converted to UTF-8 for the file system. The check and the conversion are separate
 * steps, so a caller must validate a name before converting it. Folder helpers report failure by
 * their return value and write no log, which leaves the message to the caller.
 */
#include "server/manager/ManagerHelpers.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"
#include "server/kernel/GameSaveLoad.h"
#include "server/kernel/KernelRandom.h"
#include "server/kernel/SecureFile.h"
#include "server/turn/OrderArguments.h"

namespace VORLAX_KERNEL {

namespace {

// Bytes 0xB0 to 0xDF, the box-drawing part of code page 866, lie between the two letter ranges and
// are left out.
bool IsCp866Letter(unsigned char c) { return (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF7); }

}  // namespace

// The order language's own readers: one implementation for orders and mail commands.
int32_t ParseUnsigned(std::string_view text) { return VORLAX_TURN::ParseUnsigned(text); }

// The namespace must stay in these calls: an unqualified name would find the wrapper itself and
// recurse without end.
int32_t ParseSigned(std::string_view text) { return VORLAX_TURN::ParseSigned(text); }

double ParseReal(std::string_view text) { return VORLAX_TURN::ParseReal(text); }

std::string UnsignedToString(uint32_t value) { return std::to_string(value); }

std::string RealToString(double value) { return VORLAX_TURN::RealToString(value); }

bool IsAllowedName(std::string_view name) { return VORLAX_TURN::IsAllowedName(name); }

// The length is counted in code page 866 bytes, one per character; the UTF-8 path can be longer.
// Since "." and "/" are refused, a name cannot climb out of its parent folder.
bool IsValidGameName(std::string_view name) {
    if (name.empty() || name.size() > kMaxGameNameLength) return false;
    for (char ch : name) {
        // char may be signed, and then the Cyrillic bytes would be negative and miss their ranges.
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || IsCp866Letter(c);
        if (!ok) return false;
    }
    return true;
}

// Byte 0x80, the Cyrillic capital A, becomes the two bytes D0 90.
std::string NameToPathComponent(std::string_view name) {
    return CodePage::Utf16ToUtf8(CodePageToWide(name, kFileNameCodePage));
}

// stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
// reads as missing.
bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The stamp is meant for comparing only. Inode and nanoseconds tell apart two saves of equal size
// within one second.
std::string DatabaseStamp(const std::string& dataFolder) {
    struct stat st {};
    if (dataFolder.empty() || ::stat((dataFolder + GameSaveLoad::kDatabaseFile).c_str(), &st) != 0) return "none";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

bool CreateFolder(const std::string& path) { return !path.empty() && ::mkdir(path.c_str(), 0777) == 0; }

bool RemoveFolderTree(const std::string& path) {
    if (path.empty()) return false;
    // lstat on a path ending in "/" would follow a link, so the slashes are cut first.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat self {};
    // A link named as the folder is removed itself; what it points to is left alone.
    if (::lstat(folder.c_str(), &self) != 0) return false;
    if (!S_ISDIR(self.st_mode)) return false;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Without this test the recursion would enter the folder itself and its parent.
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            const std::string child = folder + "/" + entry->d_name;
            struct stat st {};
            if (::lstat(child.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                RemoveFolderTree(child);
            else
                ::unlink(child.c_str());
        }
        ::closedir(dir);
    }
    // rmdir takes only an empty folder, so an entry that could not be removed shows up here as
    // false.
    return ::rmdir(folder.c_str()) == 0;
}

// "abc01207.irp" gives turn 12 and sequence 7; "x012345.prv" gives turn 12 and sequence 345. The
// outputs are left untouched when the name is refused.
bool ParseMessageFileName(std::string_view name, int32_t& turn, int32_t& sequence) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const bool listing = EqualsNoCase(name.substr(dot), ".irp");
    const size_t width = listing ? 5 : 6;
    if (dot < width) return false;
    const std::string tail(name.substr(dot - width, width));
    int t = 0;
    int n = 0;
    if (std::sscanf(tail.c_str(), listing ? "%03d%02d" : "%03d%03d", &t, &n) != 2) return false;
    turn = t;
    sequence = n;
    return true;
}

std::string RequestLine(CSecureFile& file) {
    if (!file.IsOpen() || file.IsEof()) return "";
    return file.ReadLine();
}

std::string LeadingWord(const std::string& line) {
    const std::vector<std::string> words = SplitWords(line);
    return words.empty() ? std::string() : words[0];
}

// Empty fields are kept so that positions hold: "a", two tabs and "b" give three fields, and a tab
// at the end adds an empty last one.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return fields;
        at = tab + 1;
    }
}

std::string SecretHexDigits() {
    uint64_t value = 0;
    size_t got = 0;
    while (got < sizeof value) {
        // getrandom may deliver fewer bytes than asked, so the loop continues behind those already
        // filled.
        const ssize_t n = ::getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace VORLAX_KERNEL
