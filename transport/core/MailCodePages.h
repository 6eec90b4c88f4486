#pragma once
// The mail code-page table: MIME charset, short coding name, display name
// (empty when the row is not offered) and code page. The mail settings keep a
// row index; readers of received mail look charsets up in it.
#include <QString>
#include <array>

struct S_MAIL_CODEPAGE {
    const char* Charset;
    const char* ShortName;
    const char16_t* DisplayName;  // null when none
    int CodePage;
};

extern const std::array<S_MAIL_CODEPAGE, 15> MailCodePages;

// The code page of a MIME charset name (compared without regard to case), or 0.
int CodePageOfCharset(const QString& charset);
