#include "canvas/font/embedded_font.h"

// The assembler copies the font file into a read-only section between two symbols. Hidden visibility
// keeps the symbols inside the program; the trailing zero byte keeps the end symbol inside the section.
extern "C" const std::uint8_t lumarel_inter_bold_begin[];
extern "C" const std::uint8_t lumarel_inter_bold_end[];

__asm__(
    ".pushsection .rodata.lumarel_inter_bold, \"a\", @progbits\n"
    ".balign 16\n"
    ".global lumarel_inter_bold_begin\n"
    ".hidden lumarel_inter_bold_begin\n"
    "lumarel_inter_bold_begin:\n"
    ".incbin \"" LUMAREL_INTER_BOLD_PATH
    "\"\n"
    ".global lumarel_inter_bold_end\n"
    ".hidden lumarel_inter_bold_end\n"
    "lumarel_inter_bold_end:\n"
    ".byte 0\n"
    ".popsection\n");

namespace canvas::font {

std::span<const std::uint8_t> inter_bold() {
  return {lumarel_inter_bold_begin,
          static_cast<std::size_t>(lumarel_inter_bold_end - lumarel_inter_bold_begin)};
}

std::string_view inter_bold_sha256() {
  return LUMAREL_INTER_BOLD_SHA256;
}

}  // namespace canvas::font
