#include "frame/ending_signals.h"

#include <optional>

#include "frame/fault_hook.h"

namespace frame {

namespace {

// Made once, never destroyed (it holds nothing to destroy), and read by the
// fault handler.
std::optional<console::signal_gate> gate;

}  // namespace

void block_ending_signals() noexcept {
  sigset_t inherited;
  sigprocmask(SIG_SETMASK, nullptr, &inherited);
  gate.emplace(inherited, act_on_sent_fault);
  sigprocmask(SIG_SETMASK, &gate->working_mask(), nullptr);
}

console::signal_gate* ending_signal_gate() noexcept { return gate ? &*gate : nullptr; }

void check_signals_at_the_end() noexcept {
  if (!gate) return;
  // A fault sent from now on comes after the run, and is held back.
  sigset_t faults;
  sigemptyset(&faults);
  for (int fault : fault_signals) sigaddset(&faults, fault);
  sigprocmask(SIG_BLOCK, &faults, nullptr);
  gate->act_on_noted_fault();
  gate->let_pending_in();
}

sigset_t handled_signals() noexcept {
  sigset_t set = console::ending_signal_set();
  for (int fault : fault_signals) sigaddset(&set, fault);
  return set;
}

}  // namespace frame
