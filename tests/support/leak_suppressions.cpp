// Linked into every test program.  Fontconfig, under cairo's text in the
// pictures, keeps its configuration for the life of the process, out of the
// leak checker's sight (sanitizer builds).
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
