// Leak checker suppressions for programs that render PDF pages: fontconfig, which poppler loads
// to find fonts, keeps its configuration for the life of the process on purpose.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
