// Allocations that the system's display libraries keep until the process ends (D-Bus, X, Mesa and the
// LLVM it compiles shaders with). They are not the shell's; the leak checker is told to ignore them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGLdispatch.so\n"
         "leak:swrast_dri.so\n"
         "leak:libLLVM\n"
         "leak:libgallium\n"
         "leak:libglapi.so\n";
}
