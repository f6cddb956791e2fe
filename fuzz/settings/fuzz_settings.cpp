// libFuzzer target over the settings file: any bytes load to settings within their ranges and at most
// kMaxProblems problems, every message is one printable line (no control byte, valid UTF-8), and the
// settings written back read back to the same settings with no problem (what every save relies on). The
// loader reads the same bytes from a file in memory and must agree with the parser, or refuse a file over
// its bound.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "util/files.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool in_unit_range(float v) {
  return v >= 0.0f && v <= 1.0f;
}

bool one_printable_line(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  return util::valid_utf8(text);
}

void check_messages(const settings::Loaded& loaded) {
  if (loaded.problems.size() > settings::kMaxProblems) fail("more problems kept than the bound");
  if (loaded.unlisted > 0 && loaded.problems.size() != settings::kMaxProblems)
    fail("problems counted too soon");
  for (const settings::Error& e : loaded.problems) {
    if (!one_printable_line(e.message())) fail("a message that is not one printable line");
  }
  if (!one_printable_line(settings::describe("/s", loaded.problems, loaded.unlisted))) {
    fail("a report that is not one printable line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const settings::Loaded loaded = settings::parse(text);
  const settings::Settings& s = loaded.settings;
  if (!in_unit_range(s.music_volume) || !in_unit_range(s.effects_volume) || !in_unit_range(s.screen_shake)) {
    fail("a setting out of its range");
  }
  check_messages(loaded);

  // What a save writes reads back the same, quietly; and writing it again gives the same text.
  const std::string written = settings::format(s);
  const settings::Loaded again = settings::parse(written);
  if (!again.problems.empty()) fail("a saved file reads back with problems");
  if (settings::format(again.settings) != written) fail("a saved file does not read back the same");

  static const int fd = memfd_create("lumarel-fuzz-settings", MFD_CLOEXEC);
  if (fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)) {
    const settings::Loaded from_file =
        settings::load(std::filesystem::path("/proc/self/fd/" + std::to_string(fd)));
    check_messages(from_file);
    if (size <= settings::kMaxFileBytes) {
      if (from_file.settings != loaded.settings || from_file.problems.size() != loaded.problems.size() ||
          from_file.unlisted != loaded.unlisted) {
        fail("the loader and the parser disagree");
      }
    } else if (from_file.settings != settings::Settings{} || from_file.problems.size() != 1 ||
               from_file.problems[0].kind != settings::Error::Kind::Read) {
      fail("a file over the bound was not refused");
    }
  }
  return 0;
}
