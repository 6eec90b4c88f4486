#pragma once
// Filters of the names and passwords users type: each keeps the first
// acceptable run of characters and drops the rest. Also the trimming of host
// and address fields, the quoted-line test of mail texts and the look-up of a
// race in the game-password list. Stateless; any thread.
#include <QString>
#include <QStringList>

// The first run that starts with a letter or digit and goes on with letters,
// digits and "_#$()%{}".
QString ExtractValidName(const QString& text);
// As names, "-" also allowed after the first character.
QString ExtractValidGameName(const QString& text);
// The first run of letters, digits, "_" and "-"; empty for a text of 3 characters or fewer.
QString ExtractValidPassword(const QString& text);
// Without blanks, tabs, line ends, ";" and ":" at either end.
QString TrimFieldText(const QString& text);

struct S_QUOTEDLINE {
    QString text;
    bool quoted = false;
};
// Quoted: after leading white space, the first ">" or ":" stands at position 0
// to 3 with no blank before it.
S_QUOTEDLINE ParseQuotedLine(const QString& line);
// Position of the first entry named exactly so, -1 when none.
int FindPasswordEntry(const QStringList& names, const QString& name);
