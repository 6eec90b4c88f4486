#pragma once
// Base64 (RFC 4648 alphabet, '=' padding) as mail uses it.
#include <string>
#include <string_view>

namespace net {

// With lineBreaks, CR LF follows every full line of 76 characters (a final
// shorter line gets none).
std::string EncodeBase64String(std::string_view bytes, bool lineBreaks = false);
// Skips every character outside the alphabet (blanks, line ends, '='); a zero
// byte ends the input.
std::string DecodeBase64String(std::string_view text);

}  // namespace net
