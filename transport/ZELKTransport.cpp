// The shared library's own translation unit; its content is the transport's
// subsystem libraries linked in whole.
extern "C" const char* ZELKTransportVersion() { return "1.00"; }
