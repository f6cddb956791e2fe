// The framing of the Language Server Protocol over a byte stream: each message is a JSON text preceded by
// a "Content-Length: N" header and a blank line (other headers are read and ignored).
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace tools::track::lsp {

// The body of the next message; nullopt at the end of the stream or when its header is broken.
std::optional<std::string> read_message(std::istream& in);
// Writes `body` with its header and flushes.
void write_message(std::ostream& out, const std::string& body);

}  // namespace tools::track::lsp
