// Microbenchmarks of the two field reads a date is made of: the integer field
// (get_int) and the month word (get_enum_lit with a buffer of 9, then
// value_enumeration_8 on the month table), over the in-memory input stream.
// Each iteration reads one field from a stream that holds many copies of it,
// separated by blanks, so the blank skipping before a field is counted too.
// The stream hands out all it holds, as standard input hands out what one
// read(2) gave, so the reads take what is at hand as they do in the program.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/input/get_int.h"
#include "console/input/input_file.h"
#include "console/shared/enumeration_names.h"
#include "console/shared/failure.h"
#include "dates/date.h"
#include "tests/support/memory_input_stream.h"

namespace {

constexpr int copies = 4096;

/// Runs `read` once per iteration over copies of `field`, making a fresh
/// stream, outside the timing, whenever the copies run out.
template <class Read>
void read_fields(benchmark::State& state, std::string_view field, Read read) {
  std::string text;
  for (int i = 0; i < copies; ++i) text.append(field).push_back(' ');
  std::unique_ptr<testing_support::memory_input_stream> stream;
  std::unique_ptr<console::input_file> file;
  int left = 0;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      stream = std::make_unique<testing_support::memory_input_stream>(text, false,
                                                                      testing_support::whole_input);
      file = std::make_unique<console::input_file>(*stream);
      left = copies;
      state.ResumeTiming();
    }
    --left;
    read(*file);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(field.size() + 1));
}

void get_int(benchmark::State& state, std::string_view field) {
  read_fields(state, field,
              [](console::input_file& file) { benchmark::DoNotOptimize(console::get_int(file)); });
}

/// A refused literal: the scan refuses, and everything loaded stays consumed.
void get_int_refused(benchmark::State& state, std::string_view field) {
  read_fields(state, field,
              [](console::input_file& file) { benchmark::DoNotOptimize(console::get_int(file)); });
}

console::field_result<std::int32_t> read_month(console::input_file& file) {
  std::array<char, 9> word{};
  const auto length = file.get_enum_lit(word);
  if (!length.accepted()) return console::refusal::data;
  return console::value_enumeration_8(date_pack::month_names, date_pack::month_starts,
                                      date_pack::month_name_groups, date_pack::last_month,
                                      {word.data(), length.value()});
}

void month(benchmark::State& state, std::string_view field) {
  read_fields(state, field,
              [](console::input_file& file) { benchmark::DoNotOptimize(read_month(file)); });
}

/// A word that names no month: the lookup goes through the whole table and
/// refuses.
void month_refused(benchmark::State& state, std::string_view field) {
  read_fields(state, field,
              [](console::input_file& file) { benchmark::DoNotOptimize(read_month(file)); });
}

/// The lookup alone, on a word already read.
void lookup(benchmark::State& state, std::string_view word) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        console::value_enumeration_8(date_pack::month_names, date_pack::month_starts,
                                     date_pack::month_name_groups, date_pack::last_month, word));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Integer fields, the day and year forms a user types.
BENCHMARK_CAPTURE(get_int, one_digit, "7");
BENCHMARK_CAPTURE(get_int, year, "2000");
BENCHMARK_CAPTURE(get_int, leading_zeros, "007");
BENCHMARK_CAPTURE(get_int, sign_underscore, "-1_999");
BENCHMARK_CAPTURE(get_int, based_16, "16#7D0#");
BENCHMARK_CAPTURE(get_int, based_2_colons, "2:11111010000:");
BENCHMARK_CAPTURE(get_int, exponent, "2E3");
BENCHMARK_CAPTURE(get_int_refused, too_large, "99999999999");

// Month words: the first and the last name of the table, the longest one,
// and a short form that names nothing.
BENCHMARK_CAPTURE(month, january, "JANUARY");
BENCHMARK_CAPTURE(month, december_small, "december");
BENCHMARK_CAPTURE(month, september_mixed, "SepTember");
BENCHMARK_CAPTURE(month_refused, jan, "jan");

// The lookup without the read.
BENCHMARK_CAPTURE(lookup, january, "JANUARY");
BENCHMARK_CAPTURE(lookup, december_small, "december");

BENCHMARK_MAIN();
