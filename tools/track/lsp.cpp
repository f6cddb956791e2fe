// lumarel-track lsp: the language server for editors, speaking the Language Server Protocol on standard
// input and output until the editor sends "exit" or closes the stream.
#include <iostream>

#include "commands.h"
#include "lsp_server.h"
#include "lsp_transport.h"

namespace tools::track {

int run_lsp(const Args& args) {
  if (!args.empty()) {
    std::cerr << "usage: lumarel-track lsp\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  lsp::Server server([](const std::string& body) { lsp::write_message(std::cout, body); });
  while (const auto body = lsp::read_message(std::cin)) {
    if (!server.handle(*body)) return server.exit_code();
  }
  return 0;
}

}  // namespace tools::track
