// Keeps the OpenGL driver mapped until the process exits, in builds with the address sanitizer.
//
// Mesa loads its driver (swrast_dri.so and its siblings) when the first context is made and unloads it
// when the display closes, before the leak check runs at exit. What the driver keeps for the process is
// then reported from an "<unknown module>", which no suppression can name; with the driver still mapped
// the report names it, and the sanitizer's list of system-library leaks covers it. Elsewhere it does
// nothing.
#pragma once

namespace canvas::detail {

void keep_gl_driver_loaded_for_leak_checks();

}  // namespace canvas::detail
