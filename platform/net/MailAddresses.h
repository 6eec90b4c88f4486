#pragma once
// Address lists as users type them ("Name" <a@b>, c@d; e@f (comment)) turned
// into plain blank-separated addresses: only pieces holding an at sign are
// kept; display names, quoted text and comments are dropped.
#include <string>

namespace net {

// Rewrites the list in place. Kept addresses are separated (and may be
// preceded or followed) by one or more blanks; users skip them.
void ExtractMailAddresses(std::string& list);

// The addresses of a list made by ExtractMailAddresses, each trimmed.
std::string NextMailAddress(std::string& list);

}  // namespace net
