// libFuzzer target over the score file: any bytes parse to at most eight rows, highest first, and the
// rows written back read back to the same rows (the round trip every save relies on); the lines set aside
// as not rows hold no row (what goes to scores.bad must not be a row the table lost). The loader reads the
// same bytes from a file in memory and must agree with the parser.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scores/table.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> rejected;
  const std::vector<scores::Entry> rows = scores::parse(text, &rejected);
  if (rows.size() > scores::kMaxRows) fail("more than eight rows");
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i - 1].score < rows[i].score) fail("rows out of order");
  if (scores::parse(scores::format(rows)) != rows) fail("written rows do not read back the same");
  std::string set_aside;
  for (std::string_view line : rejected) {
    if (line.empty() || line.find('\n') != std::string_view::npos) fail("a rejected line is not one line");
    set_aside.append(line).append("\n");
  }
  if (!scores::parse(set_aside).empty()) fail("a line set aside holds a row");

  static const int fd = memfd_create("lumarel-fuzz-scores", MFD_CLOEXEC);
  if (size <= scores::kMaxFileBytes && fd >= 0 && ftruncate(fd, 0) == 0 &&
      pwrite(fd, data, size, 0) == static_cast<ssize_t>(size)) {
    const auto table = scores::Table::load_from(std::filesystem::path("/proc/self/fd/" + std::to_string(fd)));
    if (table.entries() != rows) fail("the loader and the parser disagree");
    if (table.kept_unsaved()) fail("a readable file is kept from being saved");
  }
  return 0;
}
