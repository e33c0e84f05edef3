#include "dialogue/main_procedure.h"

#include "console/current_files.h"
#include "dates/date_io.h"

namespace dialogue {

namespace {

void opening_banner(console::output_file& out) {
  out.new_line(2);
  out.put_line("         *** READ AND WRITE DATES ***");
  out.new_line(1);
  out.put_line("A program for repeatedly reading and writing dates;");
  out.put_line("    - the year must be in the range 1700..2100");
  out.new_line(2);
  out.put_line("  *** this program is meant to be robust !!! ***");
}

void closing_banner(console::output_file& out) {
  out.new_line(2);
  out.put_line("         *** EXIT FROM MORVANTE ***");
  out.new_line(2);
}

void echo(console::output_file& out, const date_pack::date& item) {
  out.new_line(1);
  out.put("    OK: of course, ");
  date_pack::put(item);
  if (item < reference_date) {
    out.put_line(" is past history");
  } else if (item == reference_date) {
    out.put_line(" is today!!");
  } else {
    out.put_line(" is still to come");
  }
}

}  // namespace

// Performance-critical (48.0 % of a valid date's instructions, bench/run.sh):
// `main` in the profile, with the date read and the writer's requests
// inlined into this loop.
void main_procedure() {
  auto& out = console::current_output();
  opening_banner(out);
  for (;;) {
    out.new_line(2);
    // Written without a line end; standard output is on the screen before
    // the read waits, so the date is typed beside it.
    out.put("Enter date in format dd month yyyy (C/R terminates): ");
    date_pack::date item;  // filled by the read, and used only when it gives a date
    switch (date_pack::get(item)) {
      case date_pack::date_outcome::date_read: echo(out, item); break;
      case date_pack::date_outcome::date_format: out.put_line("    try again ..."); break;
      case date_pack::date_outcome::date_blank:
        // The empty line's line end stays unread.
        closing_banner(out);
        return;
    }
    console::current_input().skip_line(1);
  }
}

}  // namespace dialogue
