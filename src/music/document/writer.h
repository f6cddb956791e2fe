// Writer primitives shared by every block writer. Parsing written text gives back equal values.
#pragma once

#include <string>

#include "music/document/outline.h"

namespace music::document {

// Appends "\n" when `out` is not empty and does not already end with a blank line, so that a
// following heading starts after a blank line.
void separate(std::string& out);

// Writes a block and its children: the heading has depth + 2 "#" characters.
void serialize_instance(std::string& out, const Instance& instance, std::size_t depth);

}  // namespace music::document
