#pragma once
// A scanf-like matcher over text, for the fixed line and subject forms of
// received messages: "%s" (or "%255s") reads a word, "%*s" skips one, "%d" an
// integer, a blank skips any blanks, other characters must match. Items are
// returned as texts, integers included.
#include <QString>
#include <QStringList>

// Number of conversions made before the first mismatch; items receives them.
int ScanText(const QString& input, const char* format, QStringList& items);
// True when every conversion of the format was made.
bool ScanAll(const QString& input, const char* format, QStringList& items);
