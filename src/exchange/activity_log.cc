// The activity log on rows 6 to 20.
#include "exchange/activity_log.h"

#include <cstdio>
#include <string>

namespace rd {
namespace {

std::string time_of_day(double seconds) {
  int s = static_cast<int>(seconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", (s / 3600) % 24, (s / 60) % 60, s % 60);
  return buf;
}

}  // namespace

bool WYSWIETL(Context& ctx) {
  Routine routine(ctx, "WYSWIETL");
  ctx.screen.clear(kActivityTopRow, 0, kStatusRow, platform::kCols - 1);
  if (ctx.LINIA < kActivityLines + 1) ++ctx.LINIA;
  std::string line = time_of_day(ctx.clock.seconds()) + ctx.TTT;
  if (ctx.LINIA <= kActivityLines) {
    ctx.TEKST[ctx.LINIA] = std::move(line);
  } else {
    for (int i = 1; i < kActivityLines; ++i) ctx.TEKST[i] = std::move(ctx.TEKST[i + 1]);
    ctx.TEKST[kActivityLines] = std::move(line);
  }
  for (int i = 1; i <= kActivityLines; ++i) {
    if (!ctx.TEKST[i].empty()) ctx.screen.say(kActivityTopRow + i - 1, 0, ctx.TEKST[i]);
  }
  return true;
}

void log_activity(Context& ctx, std::string_view message) {
  ctx.TTT = std::string(message);
  WYSWIETL(ctx);
}

}  // namespace rd
