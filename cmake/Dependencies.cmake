# Every dependency comes from Debian packages (scripts/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# Asked for the window's real size on X (SDL reports the size it requested).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)

if(LUMAREL_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LUMAREL_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(CAIRO IMPORTED_TARGET cairo)
endif()
