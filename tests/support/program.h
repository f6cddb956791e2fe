// Starting the real programs from tests. A program gets the test's own environment with the variables of
// the run replaced, so that whatever the test runs under (a display, sanitizer options with their leak
// checking and suppression list) reaches the program too.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace lumarel::testing {

// The current environment without the variables named in `removed` and those that `set` gives again
// ("NAME=value" entries), followed by `set`.
inline std::vector<std::string> program_environment(const std::vector<std::string>& set,
                                                    const std::vector<std::string_view>& removed = {}) {
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view name = name_of(*e);
    const bool replaced = std::any_of(set.begin(), set.end(), [&](auto& s) { return name_of(s) == name; }) ||
                          std::find(removed.begin(), removed.end(), name) != removed.end();
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// Starts `program` with `args` and `env`; its standard output and error go to the files given (else they
// are the test's). The process id, or -1 when it could not start.
inline pid_t spawn_program(const std::string& program, std::vector<std::string> args,
                           std::vector<std::string> env, const std::filesystem::path& out = {},
                           const std::filesystem::path& err = {}) {
  std::vector<char*> argv{program.empty() ? nullptr : const_cast<char*>(program.c_str())};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty())
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!err.empty())
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace lumarel::testing
