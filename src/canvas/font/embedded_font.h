// The HUD font compiled into the program: Inter Bold (SIL Open Font License 1.1), taken at build time
// from Debian's fonts-inter package.
//
//   auto id = canvas.register_font(canvas::font::inter_bold());
//
// The bytes live in the program's read-only data for the whole run; no copy, no file is read.
// Thread-safety: immutable, readable from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace canvas::font {

// The whole font file, as installed when the program was built.
std::span<const std::uint8_t> inter_bold();

// SHA-256 of those bytes in lowercase hex, to tell which file was embedded.
std::string_view inter_bold_sha256();

}  // namespace canvas::font
