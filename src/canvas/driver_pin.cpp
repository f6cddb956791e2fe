/*
 * Walks the loaded shared objects and reopens those with a Mesa driver's name so that they stay
 * mapped. It must run while the driver is loaded, since RTLD_NOLOAD never loads one.
 */
#include "canvas/driver_pin.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace canvas::detail {

void keep_gl_driver_loaded_for_leak_checks() {
#if defined(__SANITIZE_ADDRESS__)
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const char* name = info->dlpi_name;
        if (name != nullptr &&
            (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libgallium") != nullptr))
          dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);  // already loaded: only marks it kept
        // Zero continues the walk; other values would stop it.
        return 0;
      },
      nullptr);
#endif
}

}  // namespace canvas::detail
