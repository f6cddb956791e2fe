// Text helpers shared by every reader of the document format.
//
// Whitespace is the Unicode White_Space property, decoded from UTF-8; invalid bytes are never
// whitespace. Views returned point into the argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace music::document {

// Whether the UTF-8 text starting at `text[0]` is a whitespace character; its byte length in `size`.
bool whitespace_at(std::string_view text, std::size_t& size);
// Byte length of the whitespace character that ends `text`, or 0.
std::size_t whitespace_before_end(std::string_view text);

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);

// The words of `text` separated by runs of whitespace.
std::vector<std::string_view> split_whitespace(std::string_view text);
// The same into `words` (cleared first), reusing its storage.
void split_whitespace_into(std::string_view text, std::vector<std::string_view>& words);
// Splits `text` into the first word and the rest with leading whitespace removed.
std::pair<std::string_view, std::string_view> split_first_word(std::string_view text);

// Lines cut at "\n"; a "\r" before the "\n" is dropped; a final "\n" adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace music::document
