// strace as the launcher of the program under test: found on PATH, tried
// once on the program itself, and its log read back as the list of write(2)
// and read(2) calls it recorded. Its log goes to a file of its own (-o), so
// nothing it prints mixes into the program's standard output or error. A test
// that needs it skips, saying why, where it is missing or cannot trace.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/process_runner.h"

namespace morvante_e2e {

/// The AddressSanitizer's options for a traced program: its leak check
/// cannot run under ptrace and would end every traced run of a sanitized
/// build with its own failure. Passed with strace's -E; a program built
/// without the sanitizer never reads them.
inline std::string sanitizer_options() {
  const char* set = std::getenv("ASAN_OPTIONS");
  const std::string options = set != nullptr ? set : "";
  return "ASAN_OPTIONS=" + options + (options.empty() ? "" : ":") + "detect_leaks=0";
}

/// strace when it can trace a child here; otherwise why it cannot.
struct tracer {
  std::string path;
  std::string why_not;
};

inline tracer find_tracer() {
  const char* search = std::getenv("PATH");
  std::istringstream dirs(search != nullptr ? search : "");
  std::string path;
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) return {"", "strace is not on PATH"};
  child_setup setup;
  setup.launcher = {path, "-o", "/dev/null", "-e", "trace=write", "-E", sanitizer_options()};
  setup.arguments = {"--version"};
  child_process child(input_mode::pipe, {}, output_mode::pipe, {}, setup);
  const outcome got = child.finish();
  if (!got.exited() || got.exit_code() != 0 || got.out.empty()) {
    return {"", "strace cannot trace the program here: " + got.err};
  }
  return {path, ""};
}

/// The tracer, looked for once.
inline const tracer& strace() {
  static const tracer found = find_tracer();
  return found;
}

/// One call in a log written with `-e raw=read,write` (and sendto, which a
/// socket is written with): its name, the descriptor and the size asked for.
struct traced_call {
  std::string name;
  int fd = -1;
  std::size_t size = 0;
};

/// The read and write calls of a raw log, in order.
inline std::vector<traced_call> traced_calls(const std::string& log) {
  std::vector<traced_call> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    for (const char* name : {"read", "write", "sendto"}) {
      unsigned fd = 0;
      unsigned long long address = 0;
      unsigned long long size = 0;
      // Hexadecimal, with 0x before all but 0.
      const std::string format = std::string(name) + "(%x, %llx, %llx)";
      if (line.rfind(std::string(name) + "(", 0) == 0 &&
          std::sscanf(line.c_str(), format.c_str(), &fd, &address, &size) == 3) {
        calls.push_back({name, static_cast<int>(fd), static_cast<std::size_t>(size)});
      }
    }
  }
  return calls;
}

/// The launcher words that run the program under strace with its raw log of
/// `calls` (say "read,write") in `log_path`.
inline std::vector<std::string> traced(const std::string& log_path, const std::string& calls) {
  return {strace().path,  "-o", log_path,           "-e", "trace=" + calls, "-e",
          "raw=" + calls, "-E", sanitizer_options()};
}

}  // namespace morvante_e2e
