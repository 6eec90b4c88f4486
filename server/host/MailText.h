#pragma once
// The text a received mail carries for the games manager: the mail commands
// stand on the first line of the text, never behind the mail's header block.
// Handles what players' mail programs send: a plain text body, or the first
// text part of a multipart message, in 7bit, 8bit, quoted-printable or base64.
#include <string>

namespace KORBAST_HOST {

// The body of a whole RFC 822 message (CR LF or LF line ends), decoded.
// A text with no header block in front is returned unchanged.
std::string ExtractMailText(const std::string& message);

}  // namespace KORBAST_HOST
