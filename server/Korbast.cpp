// The shared library's own translation unit; its content is the server's
// subsystem libraries linked in whole.
extern "C" const char* KorbastVersion() { return "0.1.0"; }
