/*
 * Text takes one of three routes in either direction: pure ASCII is copied unit by unit, a
 * single-byte page is looked up in a table, and UTF-8 runs through iconv. Recode and the UTF-8
 * helpers are built on ToUtf16 and FromUtf16. Tables are built on first need and then kept, shared
 * between threads under one lock; the ANSI page number is the other shared state.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

namespace CodePage {
namespace {

std::atomic<int> g_ansi{Cp1251};

// Both directions of one page. Nothing changes a table once BuildTable has returned it, so lookups
// need no lock.
struct SingleByteTable {
    std::array<char16_t, 256> toWide{};
    std::array<bool, 256> defined{};
    std::vector<uint8_t> fromWide;  // 65536 entries; 0 = no mapping (except U+0000)
};

bool IsSingleByte(int cp) { return cp != Utf8 && IconvName(cp) != nullptr; }

std::unique_ptr<SingleByteTable> BuildTable(int cp) {
    iconv_t cd = iconv_open("UTF-16LE", IconvName(cp));
    if (cd == (iconv_t)-1) return nullptr;
    auto t = std::make_unique<SingleByteTable>();
    t->fromWide.assign(65536, 0);
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char16_t out[2] = {0, 0};
        char* ip = &in;
        size_t il = 1;
        char* op = reinterpret_cast<char*>(out);
        size_t ol = sizeof out;
        // Clears the conversion state, so a byte that failed cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // out has room for 4 bytes, so ol == 2 means exactly one UTF-16 unit came out; a byte that
        // yields nothing or two units counts as undefined.
        if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol == 2) {
            t->toWide[b] = out[0];
            t->defined[b] = true;
            // When two bytes give the same character the lower byte wins, because b rises and a
            // filled entry is left alone.
            if (t->fromWide[out[0]] == 0) t->fromWide[out[0]] = static_cast<uint8_t>(b);
        } else {
            t->toWide[b] = kUnmappedChar;
        }
    }
    iconv_close(cd);
    return t;
}

// The returned pointer stays valid after the lock is released: growing the vector moves the
// unique_ptrs, not the tables they own, and no entry is removed. A failed build is kept as null,
// so later calls return null without trying again.
const SingleByteTable* Table(int cp) {
    static std::mutex mutex;
    static std::vector<std::pair<int, std::unique_ptr<SingleByteTable>>> tables;
    std::lock_guard lock(mutex);
    for (auto& [n, t] : tables)
        if (n == cp) return t.get();
    tables.emplace_back(cp, BuildTable(cp));
    return tables.back().second.get();
}

// Converts until the input is used up, replacing what iconv rejects. For UTF-8 input 41 FF 42 the
// first call yields A and stops at FF; the loop adds U+FFFD and steps over one byte, and the
// second call yields B, so the result is three units and false. unit is the byte size of one
// output element.
template <typename Out>
bool IconvAll(const char* to, const char* from, const char* in, size_t inLen, Out& out, size_t unit) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    bool exact = true;
    std::vector<char> buf(inLen * 4 + 16);
    char* ip = const_cast<char*>(in);
    size_t il = inLen;
    while (il > 0) {
        char* op = buf.data();
        size_t ol = buf.size();
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        size_t produced = buf.size() - ol;
        out.append(reinterpret_cast<const typename Out::value_type*>(buf.data()), produced / unit);
        if (r == (size_t)-1) {
            // Only the buffer is full: ip and il already stand past what was converted, so the
            // next round goes on from there.
            if (errno == E2BIG) continue;
            // Invalid or incomplete sequence: skip one input unit.
            exact = false;
            size_t skip = (std::string_view(from) == "UTF-16LE") ? 2 : 1;
            if (skip > il) skip = il;
            ip += skip;
            il -= skip;
            if (unit == 2)
                out.push_back(static_cast<typename Out::value_type>(kUnmappedChar));
            else
                out.push_back(static_cast<typename Out::value_type>(kUnmappedByte));
        }
    }
    iconv_close(cd);
    return exact;
}

}  // namespace

int AnsiCodePage() { return g_ansi.load(std::memory_order_relaxed); }
// An unsupported number leaves the page in force unchanged.
void SetAnsiCodePage(int cp) {
    if (IsSupported(cp)) g_ansi.store(cp, std::memory_order_relaxed);
}

const char* IconvName(int cp) {
    switch (cp) {
        case Cp866:
            return "CP866";
        case Cp855:
            return "CP855";
        case Cp1251:
            return "CP1251";
        case Cp1252:
            return "CP1252";
        case MacCyrillic:
            return "MAC-CYRILLIC";
        case Koi8R:
            return "KOI8-R";
        case Koi8U:
            return "KOI8-U";
        case Iso88595:
            return "ISO-8859-5";
        case Utf8:
            return "UTF-8";
        default:
            return nullptr;
    }
}

bool IsSupported(int cp) { return IconvName(cp) != nullptr; }

std::u16string ToUtf16(std::string_view bytes, int cp, bool* exact) {
    std::u16string out;
    bool ok = true;
    // Every page known here keeps ASCII as it is: names and words in ASCII
    // (most of them) are widened without the page's table, whose first use
    // loads the system's converter for that page.
    if (IsSupported(cp) && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; })) {
        out.assign(bytes.begin(), bytes.end());
    } else if (IsSingleByte(cp)) {
        const SingleByteTable* t = Table(cp);
        if (!t) {
            ok = false;
        } else {
            out.resize(bytes.size());
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
            for (size_t i = 0; i < bytes.size(); ++i) {
                out[i] = t->toWide[p[i]];
                ok &= t->defined[p[i]];
            }
        }
    } else if (cp == Utf8) {
        ok = IconvAll("UTF-16LE", "UTF-8", bytes.data(), bytes.size(), out, 2);
    } else {
        ok = false;
    }
    if (exact) *exact = ok;
    return out;
}

std::string FromUtf16(std::u16string_view text, int cp, bool* exact) {
    std::string out;
    bool ok = true;
    // ASCII the other way round (see ToUtf16).
    if (IsSupported(cp) && std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
        out.resize(text.size());
        std::transform(text.begin(), text.end(), out.begin(), [](char16_t c) { return char(c); });
    } else if (IsSingleByte(cp)) {
        const SingleByteTable* t = Table(cp);
        if (!t) {
            ok = false;
        } else {
            out.resize(text.size());
            for (size_t i = 0; i < text.size(); ++i) {
                char16_t c = text[i];
                uint8_t b = t->fromWide[c];
                // Zero stands for both U+0000 and no mapping, so the character itself decides.
                // Neither half of a surrogate pair has an entry, so a pair becomes two question
                // marks.
                if (b == 0 && c != 0) {
                    out[i] = kUnmappedByte;
                    ok = false;
                } else {
                    out[i] = static_cast<char>(b);
                }
            }
        }
    } else if (cp == Utf8) {
        ok = IconvAll("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, out, 1);
    } else {
        ok = false;
    }
    if (exact) *exact = ok;
    return out;
}

// Exact only if both steps were: a byte undefined in fromCp becomes U+FFFD, which UTF-8 can hold,
// so the second step alone could report success.
std::string Recode(std::string_view bytes, int fromCp, int toCp, bool* exact) {
    bool a = true, b = true;
    std::string out = FromUtf16(ToUtf16(bytes, fromCp, &a), toCp, &b);
    if (exact) *exact = a && b;
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) { return FromUtf16(text, Utf8); }
std::u16string Utf8ToUtf16(std::string_view text) { return ToUtf16(text, Utf8); }

}  // namespace CodePage
