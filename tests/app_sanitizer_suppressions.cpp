// The window tests load the system's font configuration library, which keeps
// its caches until the process ends, and Qt registers its primary keyboard
// device once for the process when the first key event is built; the leak
// checker is told neither is ours.
// (Looked up by the sanitizer runtime; unused in other builds.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:QInputDevice::primaryKeyboard\n";
}
