#include "frame/startup.h"

#include <unistd.h>

#include <csignal>
#if defined(__x86_64__)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

#include "console/current_files.h"
#include "console/fd_input_stream.h"
#include "console/fd_output_stream.h"
#include "frame/fault_hook.h"
#include "frame/open_files.h"

namespace frame {

namespace {

// The records of the three standard files and their streams. The output
// streams write straight to the descriptors, so standard output and standard
// error are unbuffered by construction; standard input reads ahead into its
// buffer, which changes nothing the program reads.
struct standard_files {
  console::fd_output_stream error_stream{STDERR_FILENO};
  console::output_file standard_error{error_stream};
  console::fd_input_stream input_stream{STDIN_FILENO};
  console::input_file standard_input{input_stream};
  console::fd_output_stream output_stream{STDOUT_FILENO};
  console::output_file standard_output{output_stream};
};

}  // namespace

void reset_floating_point_unit() noexcept {
#if defined(__x86_64__)
  // The default environment set directly: <cfenv> lives in the shared math
  // library, and loading that library alone would cost a one-date run about
  // a fifth of its CPU time. fninit gives the x87 unit its default control
  // word (every exception masked, extended precision, round to nearest) and
  // clears its flags; 0x1F80 is the same for SSE: every exception masked,
  // round to nearest, no flag raised, denormals kept.
  __asm__ __volatile__("fninit" ::: "memory");
  _mm_setcsr(0x1F80);
#else
  std::fesetenv(FE_DFL_ENV);
#endif
}

void initialize() noexcept {
  install_handler();
  reset_floating_point_unit();
  // A write to a vanished reader, or past the file-size limit, then fails
  // with an error instead of killing the process: an ordinary refused write,
  // which ends through the finalisation and the report.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void initialize_program() {
  // The kinds of failure need no registry: each raised kind is a type of its
  // own that carries its full name, and the date module's two outcomes of a
  // read (a malformed date, a blank line) are plain returned values that
  // never reach the report.
  static standard_files files;
  chain_file(files.standard_input);
  chain_file(files.standard_output);
  chain_file(files.standard_error);
  console::set_current_input(&files.standard_input);
  console::set_current_output(&files.standard_output);
}

}  // namespace frame
