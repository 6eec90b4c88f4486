// Qt here is not built with ThreadSanitizer: its event queue hands an event
// from the render thread to the receiving thread under locks the sanitizer
// cannot see, so the event's allocation and release look like a race. Reports
// from inside Qt's core library are left out; our own code stays checked
// (the data the render thread hands over travels under our own mutex).
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "called_from_lib:libQt6Core.so\n";
}
