// The renderer tests load the system's font configuration library, which
// keeps its caches until the process ends; the leak checker is told they
// are not ours.
// (Looked up by the sanitizer runtime; unused in other builds.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
