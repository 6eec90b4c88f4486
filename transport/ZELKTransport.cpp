// The shared library's own translation unit; its content is the transport's
// subsystem libraries linked in whole. Loading the library plugs its channels
// into the transport.
#include "transport/channels/Channels.h"

extern "C" const char* ZELKTransportVersion() { return "1.00"; }

namespace {
const bool g_registered = (RegisterTransportChannels(), true);
}  // namespace
