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

sigset_t handled_signals() noexcept {
  sigset_t set = console::ending_signal_set();
  for (int fault : fault_signals) sigaddset(&set, fault);
  return set;
}

}  // namespace frame
