// The language server: JSON-RPC requests and notifications of the Language Server Protocol in, responses
// and published diagnostics out, over a Workspace. Documents are synchronised whole (every change sends
// the full text); positions are UTF-16 columns, as the protocol counts them by default.
#pragma once

#include <functional>
#include <string>

#include "lsp_workspace.h"

namespace tools::track::lsp {

class Server {
 public:
  // `send` writes one outgoing message body (a JSON text).
  explicit Server(std::function<void(const std::string&)> send) : send_(std::move(send)) {}

  // Handles one incoming message body. Returns false once the editor has asked the server to exit.
  bool handle(const std::string& body);
  // The exit code the protocol asks for: 0 after "shutdown", 1 when "exit" came without it.
  int exit_code() const { return shut_down_ ? 0 : 1; }

 private:
  void publish(const std::string& uri);

  std::function<void(const std::string&)> send_;
  Workspace workspace_;
  bool shut_down_ = false;
};

}  // namespace tools::track::lsp
