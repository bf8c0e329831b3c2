// The matching of the reconciliation.
#include "reconcile_match.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "exchange/period_dates.h"
#include "exchange/readout_archive.h"
#include "platform/clock.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "posting/deferred_files.h"
#include "posting/sent_code_forms.h"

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

// Whether a document line holds the sale: code, and value and quantity as a line stores them
// (hundredths and thousandths, halves away from zero).
bool holds(const DocumentLine& d, const SalesLine& sale) {
  if (d.value != sale.value.rounded(2) || d.quantity != sale.quantity.rounded(3)) return false;
  if (!d.code) return true;  // its stock record is gone: value and quantity decide
  if (!d.code_is_kod13) return trim(sale.code.substr(0, 8)) == *d.code;
  // Any form the article line can have sent the article under (zeros restored, the "28" codes).
  for (const std::string& form : sent_code_forms(trim(sale.code), true)) {
    if (trim(form) == *d.code) return true;
  }
  return false;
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

// The state of one matching. Invariants: documents are in the order they were written (period,
// then record); line_taken[k][l] once line l of documents[k] is paired with a readout line;
// claimed_by[k] the readout that took documents[k], at most one readout per document.
struct Matching {
  Matching(const std::vector<Readout>& readouts, const std::vector<Document>& documents);

  // Whether document `d` can have been written from readouts[r].
  bool fits(const Document& d, size_t r) const { return may_come_from(d, readouts[r], next[r]); }

  const std::vector<Readout>& readouts;
  const std::vector<Document>& documents;
  std::vector<int64_t> next;  // next[r]: when the register's readout after readouts[r] was taken
  std::vector<std::vector<bool>> line_taken;
  std::vector<std::optional<size_t>> claimed_by;
  Reconciliation out;
};

// When the register's next readout was taken, for each readout: its documents are written before
// that (or within the longest posting, for the register's last readout). Sales kept aside wait
// at most the hour before the program names them, and a cycle more.
std::vector<int64_t> next_readout_times(const std::vector<Readout>& readouts) {
  std::vector<int64_t> next(readouts.size());
  for (size_t r = 0; r < readouts.size(); ++r) {
    next[r] = taken_at(readouts[r]) + kLongestPosting;
    if (readouts[r].kept_aside) {
      next[r] += static_cast<int64_t>(kDeferredNamingAfter);
      continue;
    }
    for (size_t later = r + 1; later < readouts.size(); ++later) {
      if (readouts[later].register_number == readouts[r].register_number) {
        next[r] = std::min(next[r], taken_at(readouts[later]));
        break;
      }
    }
  }
  return next;
}

Matching::Matching(const std::vector<Readout>& readouts_in, const std::vector<Document>& docs)
    : readouts(readouts_in),
      documents(docs),
      next(next_readout_times(readouts_in)),
      line_taken(docs.size()),
      claimed_by(docs.size()) {
  for (size_t k = 0; k < documents.size(); ++k)
    line_taken[k].assign(documents[k].lines.size(), false);
  out.results.resize(readouts.size());
  for (size_t r = 0; r < readouts.size(); ++r) out.results[r].resize(readouts[r].lines.size());
}

// The documents in the order they were written: by period, then by record.
void sort_as_written(std::vector<Document>& documents) {
  std::stable_sort(documents.begin(), documents.end(), [](const Document& a, const Document& b) {
    return std::make_tuple(period_start(a.period), a.record) <
           std::make_tuple(period_start(b.period), b.record);
  });
}

// The record of the document each register last took in each period: (register, period).
using LastRecords = std::map<std::pair<std::string, std::string>, uint32_t>;

// The document readouts[r] takes: of the free documents that fit it and come after the one its
// register last took in their period, the one holding most of its open lines, the earliest on a
// tie; none when no document holds any.
std::optional<size_t> best_document(const Matching& m, size_t r, const std::vector<bool>& open,
                                    const LastRecords& last_record) {
  std::optional<size_t> best;
  size_t best_score = 0;
  for (size_t k = 0; k < m.documents.size(); ++k) {
    const Document& d = m.documents[k];
    if (m.claimed_by[k] || !m.fits(d, r)) continue;
    auto last = last_record.find({d.register_number, d.period});
    if (last != last_record.end() && d.record <= last->second) continue;
    const size_t score = pair_lines(m.readouts[r], open, d, m.line_taken[k]).size();
    if (score > best_score) {
      best = k;
      best_score = score;
    }
  }
  return best;
}

// Each readout, in the order they were taken, takes its document and its lines there.
void claim_documents(Matching& m) {
  LastRecords last_record;
  for (size_t r = 0; r < m.readouts.size(); ++r) {
    const Readout& readout = m.readouts[r];
    std::vector<bool> open(readout.lines.size());
    for (size_t i = 0; i < open.size(); ++i) open[i] = readout.lines[i].sale.has_value();
    if (std::find(open.begin(), open.end(), true) == open.end()) continue;
    const std::optional<size_t> k = best_document(m, r, open, last_record);
    if (!k) continue;
    const Document& d = m.documents[*k];
    m.claimed_by[*k] = r;
    last_record[{d.register_number, d.period}] = d.record;
    for (auto [i, l] : pair_lines(readout, open, d, m.line_taken[*k])) {
      m.line_taken[*k][l] = true;
      m.out.results[r][i] = {Outcome::kPosted, d.name()};
    }
  }
}

bool names_handed_line(const NamedLine& n, const Readout& r, size_t i) {
  return names_line(n, r.lines[i]) && date_fits(n, r.day);
}

// The lines not posted, named by the program, in the order they were handed over and the
// records written; name_used[n] once named[n] has named a line.
void name_unposted_lines(Matching& m, const std::vector<NamedLine>& named,
                         std::vector<bool>& name_used) {
  for (size_t r = 0; r < m.readouts.size(); ++r) {
    for (size_t i = 0; i < m.readouts[r].lines.size(); ++i) {
      if (m.out.results[r][i].outcome != Outcome::kNeither) continue;
      for (size_t n = 0; n < named.size(); ++n) {
        if (name_used[n] || !names_handed_line(named[n], m.readouts[r], i)) continue;
        name_used[n] = true;
        m.out.results[r][i] = {Outcome::kNamed, named[n].where};
        break;
      }
    }
  }
}

// The lines of each readout that wait in a kept file, in the order kept; a kept line whose
// readout holds no such line left open (posted or named already) is a fault.
void mark_waiting_lines(Matching& m, const std::vector<WaitingSales>& waiting) {
  for (const WaitingSales& w : waiting) {
    for (size_t r = 0; r < m.readouts.size(); ++r) {
      if (m.readouts[r].file != w.archive_file) continue;
      for (const std::string& line : w.lines) {
        bool found = false;
        for (size_t i = 0; i < m.readouts[r].lines.size() && !found; ++i) {
          LineResult& result = m.out.results[r][i];
          if (result.outcome != Outcome::kNeither || m.readouts[r].lines[i].text != line) continue;
          result = {Outcome::kWaiting, "oczekuje: " + w.file};
          found = true;
        }
        if (!found) {
          m.out.faults.push_back(w.file + " trzyma wiersz z " + w.archive_file +
                                 platform::cp852(", już wgrany lub zgłoszony: ") + line);
        }
      }
    }
  }
}

// The lines the next start takes over, among the lines of the register's readouts neither posted
// nor named (its latest readouts first: the start takes the last file handed over); the rest are
// in no archived readout.
void mark_start_lines(Matching& m, const StartSales& start) {
  const std::string reg = archive_register_name(start.register_number);
  for (const std::string& line : start.lines) {
    bool found = false;
    for (size_t r = m.readouts.size(); r-- > 0 && !found;) {
      if (m.readouts[r].register_number != reg) continue;
      for (size_t i = 0; i < m.readouts[r].lines.size() && !found; ++i) {
        LineResult& result = m.out.results[r][i];
        if (result.outcome != Outcome::kNeither || m.readouts[r].lines[i].text != line) continue;
        result = {Outcome::kWaitingStart, start.file};
        found = true;
      }
    }
    if (!found) m.out.start_unarchived.push_back(line);
  }
}

// A naming left over that names a posted (or waiting) line: the line is in both.
void name_posted_lines(Matching& m, const std::vector<NamedLine>& named,
                       std::vector<bool>& name_used) {
  for (size_t n = 0; n < named.size(); ++n) {
    if (name_used[n]) continue;
    for (size_t r = 0; r < m.readouts.size() && !name_used[n]; ++r) {
      for (size_t i = 0; i < m.readouts[r].lines.size(); ++i) {
        LineResult& result = m.out.results[r][i];
        const bool taken =
            result.outcome == Outcome::kPosted || result.outcome == Outcome::kWaiting;
        if (!taken || !names_handed_line(named[n], m.readouts[r], i)) {
          continue;
        }
        name_used[n] = true;
        result = {Outcome::kInBoth, result.where + " i " + named[n].where};
        break;
      }
    }
  }
}

// The lines of documents[k] no readout line took.
std::vector<size_t> left_over_lines(const Matching& m, size_t k) {
  std::vector<size_t> left;
  for (size_t l = 0; l < m.documents[k].lines.size(); ++l) {
    if (!m.line_taken[k][l]) left.push_back(l);
  }
  return left;
}

// The readout whose lines documents[k], which no readout took, repeats whole: the first that it
// fits. When it fits some readout but repeats none, a note.
std::optional<size_t> readout_repeated(Matching& m, size_t k, size_t left_count) {
  const Document& d = m.documents[k];
  bool in_range = false;
  for (size_t r = 0; r < m.readouts.size(); ++r) {
    if (!m.fits(d, r)) continue;
    in_range = true;
    std::vector<bool> all(m.readouts[r].lines.size(), true);
    if (pair_lines(m.readouts[r], all, d, m.line_taken[k]).size() == left_count) return r;
  }
  if (in_range) {
    m.out.notes.push_back(d.name() + " kasy " + d.register_number +
                          platform::cp852(": żaden odczyt w archiwum nie ma jego pozycji"));
  }
  return std::nullopt;
}

// Pairs the left-over lines of documents[k] again with any line of readouts[source], and shows
// each paired line as posted twice, in both, or (in a document no readout took) posted; which
// left-over lines were paired.
std::vector<bool> settle_repeated_lines(Matching& m, size_t k, size_t source,
                                        const std::vector<size_t>& left) {
  const Document& d = m.documents[k];
  std::vector<bool> all(m.readouts[source].lines.size(), true);
  std::vector<bool> others_taken(d.lines.size(), true);
  for (size_t l : left) others_taken[l] = false;
  std::vector<bool> matched_left(d.lines.size(), false);
  for (auto [i, l] : pair_lines(m.readouts[source], all, d, others_taken)) {
    matched_left[l] = true;
    LineResult& result = m.out.results[source][i];
    if (result.outcome == Outcome::kNamed || result.outcome == Outcome::kInBoth) {
      result = {Outcome::kInBoth, d.name() + " i " + result.where};
    } else if (result.outcome == Outcome::kNeither) {
      result = {Outcome::kPosted, d.name()};  // a document no readout took: this one's
    } else {
      result = {Outcome::kPostedTwice, result.where + " i " + d.name()};
    }
  }
  return matched_left;
}

// Document lines left over: a second posting or a naming of a handed-over line, or a line from no
// readout at all (a fault).
void account_left_over_lines(Matching& m, size_t k) {
  const std::vector<size_t> left = left_over_lines(m, k);
  if (left.empty()) return;
  // The readout it belongs to, or the one it repeats whole.
  const std::optional<size_t> source =
      m.claimed_by[k] ? m.claimed_by[k] : readout_repeated(m, k, left.size());
  if (!source) return;
  const std::vector<bool> matched_left = settle_repeated_lines(m, k, *source, left);
  const Document& d = m.documents[k];
  for (size_t l : left) {
    if (!matched_left[l]) {
      m.out.faults.push_back(d.name() + " pozycja " + std::to_string(d.lines[l].lp) + " (MAG " +
                             d.lines[l].mag + " INDEKS " + trim(d.lines[l].indeks) +
                             platform::cp852(") nie pochodzi z żadnego wiersza odczytu ") +
                             m.readouts[*source].file);
    }
  }
}

}  // namespace

Reconciliation reconcile(const std::vector<Readout>& readouts, std::vector<Document>& documents,
                         const std::vector<NamedLine>& named,
                         const std::vector<WaitingSales>& waiting,
                         const std::optional<StartSales>& start) {
  sort_as_written(documents);
  Matching m(readouts, documents);
  claim_documents(m);
  mark_waiting_lines(m, waiting);
  std::vector<bool> name_used(named.size(), false);
  name_unposted_lines(m, named, name_used);
  name_posted_lines(m, named, name_used);
  for (size_t k = 0; k < documents.size(); ++k) account_left_over_lines(m, k);
  if (start) mark_start_lines(m, *start);
  return std::move(m.out);
}

}  // namespace rd::dbcheck
