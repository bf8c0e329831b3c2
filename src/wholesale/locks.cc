// Retrying open, record lock and append.
#include "wholesale/locks.h"

#include <string>

#include "core/message_window.h"
#include "platform/console/screen.h"
#include "platform/text.h"

namespace rd {

namespace {

using platform::upper_ascii;

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

enum class Attempt { Done, Busy, Failed };

// The half-second schedule shared by REC_LOCK and ADD_REC.
template <typename F>
bool retry_half_seconds(platform::Keyboard& keyboard, double wait, F attempt) {
  Attempt a = attempt();
  if (a != Attempt::Busy) return a == Attempt::Done;
  double remaining = wait;
  while (wait == 0 || remaining > 0) {
    a = attempt();
    if (a != Attempt::Busy) return a == Attempt::Done;
    keyboard.pause(0.5);
    remaining -= 0.5;
  }
  return false;
}

}  // namespace

bool NET_USE(Context& ctx, std::string_view file, std::string_view alias, bool ex, double wait) {
  Routine routine(ctx, "NET_USE");
  platform::SavedArea saved = ctx.screen.save(15, 30, 20, 72);
  const std::string upper = upper_ascii(file);
  if (ex && !starts_with(upper, "ROB\\") && !starts_with(upper, "STRUKT")) {
    _OKNO_(ctx.screen, "Otwieram plik " + std::string(file) + ".dbf", "...");
  }
  bool opened = false;
  double remaining = wait;
  while (wait == 0 || remaining > 0) {
    if (ctx.areas.use(file, alias, ex)) {
      opened = true;
      break;
    }
    // Only a sharing refusal is worth waiting for; anything else has been through the error
    // handler already and would fail the same way again.
    if (!ctx.table_env.neterr()) break;
    ctx.keyboard.pause(1.0);
    remaining -= 1;
  }
  ctx.screen.restore(saved);
  ctx.screen.flush();
  return opened;
}

bool REC_LOCK(Context& ctx, double wait) {
  Routine routine(ctx, "REC_LOCK");
  if (ctx.areas.current() == nullptr) return false;
  return retry_half_seconds(ctx.keyboard, wait, [&] {
    tables::Table* table = ctx.areas.current();
    if (table == nullptr) return Attempt::Failed;
    return table->lock_record() ? Attempt::Done : Attempt::Busy;
  });
}

bool ADD_REC(Context& ctx, double wait) { return ADD_REC(ctx, wait, {}); }

bool ADD_REC(Context& ctx, double wait, const tables::Table::FieldValues& values) {
  Routine routine(ctx, "ADD_REC");
  if (ctx.areas.current() == nullptr) return false;
  return retry_half_seconds(ctx.keyboard, wait, [&] {
    tables::Table* table = ctx.areas.current();
    if (table == nullptr) return Attempt::Failed;
    ctx.table_env.set_neterr(false);
    if (values.empty() ? table->append_blank() : table->append_record(values)) {
      return Attempt::Done;
    }
    // The new record could not be locked: another station is appending. Any other failure went
    // through the error handler and is not retried.
    return ctx.table_env.neterr() ? Attempt::Busy : Attempt::Failed;
  });
}

}  // namespace rd
