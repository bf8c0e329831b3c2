// The matching of the reconciliation.
#include "reconcile_match.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "exchange/period_dates.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace rd::dbcheck {
namespace {

// How much earlier than the readout a header's R_CZAS may read (clocks of one machine: the
// readout's time is taken first, in whole seconds), and how long a posting run may take.
constexpr int64_t kClockSlack = 2;
constexpr int64_t kLongestPosting = 6 * 3600;
// How many days after a readout the program may name its lines (the next start after a stop).
constexpr int64_t kNamingDays = 31;
// The characters of a line too long to read whole that the program names.
constexpr size_t kNamedBeginning = 120;

using platform::trim;

bool names_line(const NamedLine& n, const HandedLine& line) {
  if (n.text == line.text) return true;
  return line.too_long && n.text.size() >= kNamedBeginning &&
         line.text.compare(0, n.text.size(), n.text) == 0;
}

// Whether a record dated day.month can have been written for a readout of `day`.
bool date_fits(const NamedLine& n, int64_t day) {
  if (n.day == 0) return true;  // a side copy carries no date
  int y = 0, m = 0, d = 0;
  platform::ymd_from_julian(day, &y, &m, &d);
  for (int year : {y, y + 1}) {
    const int64_t j = platform::julian_from_ymd(year, n.month, n.day);
    int yy = 0, mm = 0, dd = 0;
    platform::ymd_from_julian(j, &yy, &mm, &dd);
    if (mm == n.month && dd == n.day && j >= day && j <= day + kNamingDays) return true;
  }
  return false;
}

// Whether a document line holds the sale: code, value and quantity.
bool holds(const DocumentLine& d, const SalesLine& sale) {
  if (d.cents != std::llround(sale.value * 100) || d.milli != std::llround(sale.quantity * 1000)) {
    return false;
  }
  if (!d.code) return true;  // its stock record is gone: value and quantity decide
  const std::string code = trim(sale.code);
  if (!d.code_is_kod13) return trim(sale.code.substr(0, 8)) == *d.code;
  return *d.code == code || (code.size() == 5 && *d.code == "28" + code);
}

int64_t period_start(const std::string& period) { return julian_from_text(P_MIES(period)); }

int64_t taken_at(const Readout& r) { return r.day * 86400 + r.seconds; }

// Whether document `d` can have been written from readout `r`, posted before `next` (the time the
// register's next readout was taken).
bool may_come_from(const Document& d, const Readout& r, int64_t next) {
  if (d.register_number != r.register_number) return false;
  if (d.date != document_date(r.day, d.period)) return false;
  if (!d.posted_at) return true;
  // Before the next readout: that readout is a cycle later than the end of this posting, unless
  // it was taken in the same second (a second readout of the same file).
  const int64_t last = next > taken_at(r) ? next - 1 : next;
  return *d.posted_at >= taken_at(r) - kClockSlack && *d.posted_at <= last;
}

// Pairs the open lines of a readout with free lines of a document, each at most once; the pairs
// (readout line, document line).
std::vector<std::pair<size_t, size_t>> pair_lines(const Readout& r, const std::vector<bool>& open,
                                                  const Document& d,
                                                  const std::vector<bool>& taken) {
  std::vector<std::pair<size_t, size_t>> pairs;
  std::vector<bool> used = taken;
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (!open[i] || !r.lines[i].sale) continue;
    for (size_t k = 0; k < d.lines.size(); ++k) {
      if (!used[k] && holds(d.lines[k], *r.lines[i].sale)) {
        used[k] = true;
        pairs.emplace_back(i, k);
        break;
      }
    }
  }
  return pairs;
}

}  // namespace

Reconciliation reconcile(const std::vector<Readout>& readouts, std::vector<Document>& documents,
                         std::vector<NamedLine>& named) {
  Reconciliation out;
  std::stable_sort(documents.begin(), documents.end(), [](const Document& a, const Document& b) {
    return std::make_tuple(period_start(a.period), a.record) <
           std::make_tuple(period_start(b.period), b.record);
  });
  out.results.resize(readouts.size());
  for (size_t r = 0; r < readouts.size(); ++r) out.results[r].resize(readouts[r].lines.size());
  // When the register's next readout was taken: its documents are written before that.
  std::vector<int64_t> next(readouts.size());
  for (size_t r = 0; r < readouts.size(); ++r) {
    next[r] = taken_at(readouts[r]) + kLongestPosting;
    for (size_t later = r + 1; later < readouts.size(); ++later) {
      if (readouts[later].register_number == readouts[r].register_number) {
        next[r] = std::min(next[r], taken_at(readouts[later]));
        break;
      }
    }
  }
  auto fits = [&](const Document& d, size_t r) { return may_come_from(d, readouts[r], next[r]); };

  // Each readout takes its document and its lines there.
  std::vector<std::vector<bool>> line_taken(documents.size());
  for (size_t k = 0; k < documents.size(); ++k) line_taken[k].assign(documents[k].lines.size(), 0);
  std::vector<int> claimed_by(documents.size(), -1);
  std::map<std::pair<std::string, std::string>, uint32_t> last_record;  // (register, period)
  for (size_t r = 0; r < readouts.size(); ++r) {
    const Readout& readout = readouts[r];
    std::vector<bool> open(readout.lines.size());
    bool any = false;
    for (size_t i = 0; i < open.size(); ++i) {
      open[i] = readout.lines[i].sale.has_value();
      any = any || open[i];
    }
    if (!any) continue;
    int best = -1;
    size_t best_score = 0;
    for (size_t k = 0; k < documents.size(); ++k) {
      const Document& d = documents[k];
      if (claimed_by[k] >= 0 || !fits(d, r)) continue;
      auto last = last_record.find({d.register_number, d.period});
      if (last != last_record.end() && d.record <= last->second) continue;
      const size_t score = pair_lines(readout, open, d, line_taken[k]).size();
      if (score > best_score) {
        best = static_cast<int>(k);
        best_score = score;
      }
    }
    if (best < 0) continue;
    const size_t k = static_cast<size_t>(best);
    Document& d = documents[k];
    claimed_by[k] = static_cast<int>(r);
    last_record[{d.register_number, d.period}] = d.record;
    for (auto [i, l] : pair_lines(readout, open, d, line_taken[k])) {
      line_taken[k][l] = true;
      out.results[r][i] = {Outcome::kPosted, d.name()};
    }
  }

  // The lines not posted, named by the program, in the order they were handed over and the
  // records written.
  std::vector<bool> name_used(named.size(), false);
  for (size_t r = 0; r < readouts.size(); ++r) {
    for (size_t i = 0; i < readouts[r].lines.size(); ++i) {
      if (out.results[r][i].outcome != Outcome::kNeither) continue;
      for (size_t n = 0; n < named.size(); ++n) {
        if (name_used[n] || !names_line(named[n], readouts[r].lines[i]) ||
            !date_fits(named[n], readouts[r].day)) {
          continue;
        }
        name_used[n] = true;
        out.results[r][i] = {Outcome::kNamed, named[n].where};
        break;
      }
    }
  }
  // A naming left over that names a posted line: the line is in both.
  for (size_t n = 0; n < named.size(); ++n) {
    if (name_used[n]) continue;
    for (size_t r = 0; r < readouts.size() && !name_used[n]; ++r) {
      for (size_t i = 0; i < readouts[r].lines.size(); ++i) {
        LineResult& result = out.results[r][i];
        if (result.outcome != Outcome::kPosted || !names_line(named[n], readouts[r].lines[i]) ||
            !date_fits(named[n], readouts[r].day)) {
          continue;
        }
        name_used[n] = true;
        result = {Outcome::kInBoth, result.where + " and " + named[n].where};
        break;
      }
    }
  }

  // Document lines left over: a second posting or a naming of a handed-over line, or a line
  // from no readout at all.
  for (size_t k = 0; k < documents.size(); ++k) {
    const Document& d = documents[k];
    std::vector<size_t> left;
    for (size_t l = 0; l < d.lines.size(); ++l) {
      if (!line_taken[k][l]) left.push_back(l);
    }
    if (left.empty()) continue;
    // The readout it belongs to, or the one it repeats whole.
    int source = claimed_by[k];
    if (source < 0) {
      bool in_range = false;
      for (size_t r = 0; r < readouts.size() && source < 0; ++r) {
        if (!fits(d, r)) continue;
        in_range = true;
        std::vector<bool> all(readouts[r].lines.size(), true);
        if (pair_lines(readouts[r], all, d, line_taken[k]).size() == left.size()) {
          source = static_cast<int>(r);
        }
      }
      if (source < 0) {
        if (in_range) {
          out.notes.push_back(d.name() + " of register " + d.register_number +
                              ": no archived readout holds its lines");
        }
        continue;
      }
    }
    const Readout& readout = readouts[static_cast<size_t>(source)];
    std::vector<bool> all(readout.lines.size(), true);
    std::vector<bool> others_taken(d.lines.size(), true);
    for (size_t l : left) others_taken[l] = false;
    std::vector<bool> matched_left(d.lines.size(), false);
    for (auto [i, l] : pair_lines(readout, all, d, others_taken)) {
      matched_left[l] = true;
      LineResult& result = out.results[static_cast<size_t>(source)][i];
      if (result.outcome == Outcome::kNamed || result.outcome == Outcome::kInBoth) {
        result = {Outcome::kInBoth, d.name() + " and " + result.where};
      } else if (result.outcome == Outcome::kNeither) {
        result = {Outcome::kPosted, d.name()};  // a document no readout took: this one's
      } else {
        result = {Outcome::kPostedTwice, result.where + " and " + d.name()};
      }
    }
    for (size_t l : left) {
      if (!matched_left[l]) {
        out.faults.push_back(d.name() + " line " + std::to_string(d.lines[l].lp) + " (MAG " +
                             d.lines[l].mag + " INDEKS " + trim(d.lines[l].indeks) +
                             ") comes from no handed-over line of " + readout.file);
      }
    }
  }
  return out;
}

}  // namespace rd::dbcheck
