/*
 * Holds the table that ties MIME charset names to code pages, and a lookup that scans it from the
 * top on each call.
 */
#include "transport/core/MailCodePages.h"

// "x-mac-cyrillic" is the Macintosh Cyrillic page (10007); reading it as the
// DOS page 855 would garble every such mail.
const std::array<S_MAIL_CODEPAGE, 15> MailCodePages = {{
    {"windows-1251", "ansi", u"Windows", 1251},
    {"x-cp1251", "win", nullptr, 1251},
    {"koi8-r", "koi8", u"Unix", 20866},
    {"csKOI8R", "koi8r", nullptr, 20866},
    {"koi", "koi", nullptr, 20866},
    {"koi8", "koi8", nullptr, 20866},
    {"koi8r", "koi8", nullptr, 20866},
    {"cp866", "alt", u"DOS", 866},
    {"ibm866", "dos", nullptr, 866},
    {"x-mac-cyrillic", "mac", u"MacOS", 10007},
    {"iso-8859-5", "iso", u"ISO", 28595},
    {"koi8-u", "koi8", nullptr, 21866},
    {"koi8-ru", "koi8", nullptr, 21866},
    {"utf-8", "utf8", nullptr, 65001},
    {"unicode-1-1-utf-8", "utf8", nullptr, 65001},
}};

int CodePageOfCharset(const QString& charset) {
    // Only the Charset column is compared, so the short name "alt" gives 0 while "CP866" gives
    // 866; the first match ends the scan.
    for (const S_MAIL_CODEPAGE& row : MailCodePages)
        if (charset.compare(QLatin1String(row.Charset), Qt::CaseInsensitive) == 0) return row.CodePage;
    return 0;
}
