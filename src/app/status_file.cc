// The status file: the link's state as JSON, and its writing.
#include "app/status_file.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/polling_loop.h"
#include "exchange/error_log.h"
#include "platform/cp852.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"
#include "posting/deferred_sales.h"

#ifndef RD_VERSION
// Keeps a record of each register's last readout and send in link.status and writes the whole
// state out as JSON. The note functions only change the record in memory; the file is written at
// the start, after each register's turn and at the end of a cycle. A cycle has to be bracketed by
// begin_cycle_status and end_cycle_status, because the first clears the served marks, the turns
// set them through current(), and the last drops the registers left unmarked.
#define RD_VERSION "0"
#endif

namespace rd {

namespace {

using json = nlohmann::ordered_json;  // keys in the order written

constexpr const char* kStatusTemp = "5471stat.tmp";
constexpr const char* kErrorLog = "5471ERRO.TXT";

json time_or_null(const std::optional<platform::Stamp>& stamp) {
  return stamp ? json(status_time_text(*stamp)) : json(nullptr);
}

// The link's texts are CP852, often padded with blanks, while JSON needs UTF-8; texts from the
// link go through here on their way into the file.
std::string utf8(std::string_view cp852_text) {
  return platform::utf8_from_cp852(platform::trim(cp852_text));
}

// The first use for a register creates its entry. Setting the served mark here means that any note
// about a register keeps it in the status when the cycle ends.
RegisterStatus& current(Link& link) {
  RegisterStatus& status = link.status.registers[link.ctx.NR_KASY];
  status.description = link.ctx.OPIS;
  status.served_this_cycle = true;
  return status;
}

// The sales the error log named past `offset` (all of it when it is shorter now: erased meanwhile).
int sales_named_since(platform::FileSystem& fs, int64_t offset) {
  const int64_t size = fs.file_size(kErrorLog);
  if (size <= 0 || size == offset) return 0;
  // Example: with offset 300 and a log of 500 bytes, the last 200 are read; if the log now has 120
  // bytes, it was started afresh and all 120 are read.
  if (size < offset) offset = 0;
  std::unique_ptr<platform::File> file =
      fs.open(kErrorLog, platform::OpenMode::Read, platform::Share::None);
  if (!file) return 0;
  std::string piece(static_cast<size_t>(size - offset), '\0');
  const int64_t got = file->read_at(static_cast<uint64_t>(offset), piece.data(), piece.size());
  if (got <= 0) return 0;
  // A read may return fewer bytes than asked for; the unfilled zero bytes must not reach the
  // search for sales.
  piece.resize(static_cast<size_t>(got));
  return static_cast<int>(sales_named_in(piece).size());
}

void write_status(Link& link) {
  Context& ctx = link.ctx;
  const bool written =
      platform::write_file_synced(ctx.fs, kStatusTemp, kStatusFile, status_json(link));
  // Only the first failure in a row is logged, otherwise a full disk would add a line after every
  // turn. A successful write arms the message again.
  if (!written && !link.status.write_failed) {
    link.log.add(" " + platform::with_file_error(cp852("nie zapisano pliku ") + kStatusFile,
                                                 ctx.fs.last_error()));
  }
  link.status.write_failed = !written;
}

}  // namespace

std::string status_time_text(const platform::Stamp& stamp) {
  int year = 0, month = 0, day = 0;
  platform::ymd_from_julian(stamp.day, &year, &month, &day);
  // The seconds count from midnight and fractions are cut off: 3725.9 becomes 3725, which prints
  // as 01:02:05.
  const int whole = static_cast<int>(std::floor(stamp.seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, whole / 3600,
                whole / 60 % 60, whole % 60);
  return text;
}

void begin_status(Link& link) {
  link.status.started = link.ctx.clock.now();
  link.status.process_id = platform::current_process_id();
  link.status.machine = platform::machine_name();
  write_status(link);
}

void note_readout(Link& link, const ReadoutOutcome& readout, std::string_view document, int sales) {
  RegisterStatus& status = current(link);
  status.readout_at = link.ctx.clock.now();
  status.sales = sales;
  status.document = std::string(document);
  status.readout_error = readout.BLAD;
  // The order decides: a driver error wins even if a document was made, and its number and sales
  // count are still kept. A held readout arrives with an empty outcome, so only readouts_held
  // tells it from one that brought nothing.
  if (!readout.BLAD.empty()) {
    status.readout_result = "error";
  } else if (!document.empty()) {
    status.readout_result = "document";
  } else if (link.readouts_held.contains(link.ctx.NR_KASY)) {
    status.readout_result = "held";
  } else {
    status.readout_result = "no_document";
  }
}

void note_send(Link& link, bool ran, std::string_view answer) {
  RegisterStatus& status = current(link);
  status.send_at = link.ctx.clock.now();
  // `ran` is tested first because a driver that did not run also comes with a text in `answer`,
  // which would otherwise read as a refusal. When nothing was due to be sent this function is not
  // called, and the previous send stays on show.
  status.send_result = !ran ? "not_sent" : answer.empty() ? "sent" : "refused";
  status.send_error = std::string(answer);
}

void end_register_status(Link& link, int64_t error_log_before) {
  Context& ctx = link.ctx;
  RegisterStatus& status = current(link);
  status.sales_waiting = 0;
  for (const KeptSales& kept : waiting_sales(ctx.fs, ctx.NR_KASY)) {
    // Counts sales lines, not files: two kept files with 3 and 2 lines give 5.
    status.sales_waiting += static_cast<int>(kept.lines.size());
  }
  const int64_t today = ctx.clock.today();
  // The count starts again on the first turn that ends on a new day; later turns that day add to
  // it.
  if (status.named_day != today) status.sales_named_today = 0;
  status.named_day = today;
  status.sales_named_today += sales_named_since(ctx.fs, error_log_before);
  write_status(link);
}

void begin_cycle_status(Link& link) {
  link.status.cycle_began = link.ctx.clock.monotonic();
  for (auto& entry : link.status.registers) entry.second.served_this_cycle = false;
}

void end_cycle_status(Link& link) {
  // Measured on the monotonic clock, so setting the system time during a cycle does not distort
  // the length.
  link.status.last_cycle_length = link.ctx.clock.monotonic() - link.status.cycle_began;
  // A register taken out of the table gets no turn, and so leaves the status after one full cycle.
  std::erase_if(link.status.registers,
                [](const auto& entry) { return !entry.second.served_this_cycle; });
  link.status.last_cycle_end = link.ctx.clock.now();
  write_status(link);
}

std::string status_json(Link& link) {
  const LinkStatus& state = link.status;
  json registers = json::array();
  const int64_t today = link.ctx.clock.today();
  for (const auto& [number, r] : state.registers) {
    json readout = nullptr;
    if (r.readout_at) {
      // The JSON library turns a list of pairs that each begin with a string into an object.
      // Without a readout so far, the value stays null.
      readout = {{"at", status_time_text(*r.readout_at)},
                 {"result", r.readout_result},
                 {"sales", r.sales},
                 {"document", utf8(r.document)},
                 {"error", utf8(r.readout_error)}};
    }
    json send = nullptr;
    if (r.send_at) {
      send = {{"at", status_time_text(*r.send_at)},
              {"result", r.send_result},
              {"error", utf8(r.send_error)}};
    }
    registers.push_back(
        json{{"number", utf8(number)},
             {"description", utf8(r.description)},
             {"readout", readout},
             {"send", send},
             {"sales_waiting", r.sales_waiting},
             {"sales_named_today", r.named_day == today ? r.sales_named_today : 0}});
  }
  const int64_t log_size = link.ctx.fs.file_size(kErrorLog);
  const json status = {{"program", "rd5471"},
                       {"version", RD_VERSION},
                       {"machine", utf8(state.machine)},
                       {"pid", state.process_id},
                       {"started", status_time_text(state.started)},
                       {"last_cycle_end", time_or_null(state.last_cycle_end)},
                       {"cycle_seconds", kCyclePeriod},
                       {"last_cycle_seconds", std::round(state.last_cycle_length * 10) / 10},
                       {"error_log_bytes", log_size < 0 ? 0 : log_size},
                       {"registers", registers}};
  // With `replace`, bytes that are not valid UTF-8 become the replacement character; the default
  // handling would throw and end the run over a status text.
  return status.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace rd
