// Keeping a stock change aside while its record is held, and making it at a later cycle.
#include "posting/deferred_stock.h"

#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "platform/clock.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "posting/deferred_files.h"
#include "posting/posting_notes.h"
#include "posting/sales_document.h"
#include "posting/stock_change.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

using platform::Decimal;
using tables::Table;
using tables::Value;

constexpr std::string_view kTag = "RD5471STN";
constexpr std::string_view kExtension = ".st";

// (field, value as text)
using FieldTexts = std::vector<std::pair<std::string, std::string>>;

struct KeptStockChange {
  std::string file;
  std::string register_number, period, number;  // number: NRD, 8 characters
  int n = 0;
  std::string warehouse, index;
  Decimal quantity;
  int64_t document_date = 0;
  platform::Stamp since;
  FieldTexts before, after;  // while it is being made
};

std::optional<KeptStockChange> read_change(platform::FileSystem& fs, const std::string& name) {
  const std::optional<DeferredEntries> entries = read_deferred_file(fs, name, kTag);
  if (!entries) return std::nullopt;
  KeptStockChange c;
  c.file = name;
  c.register_number = entry_value(*entries, "KASA");
  c.period = entry_value(*entries, "OKRES");
  c.number = entry_value(*entries, "DOWOD");
  c.n = std::atoi(entry_value(*entries, "POZ").c_str());
  c.warehouse = entry_value(*entries, "MAG");
  c.index = entry_value(*entries, "INDEKS");
  c.quantity = Decimal::parse(entry_value(*entries, "ILOSC")).value_or(Decimal());
  c.document_date = std::strtoll(entry_value(*entries, "DATA").c_str(), nullptr, 10);
  c.since = stamp_from_entry(entry_value(*entries, "OD"));
  for (const DeferredEntry& e : *entries) {
    if (e.key != "PRZED" && e.key != "PO") continue;
    const size_t tab = e.value.find('\t');
    if (tab == std::string::npos) continue;
    (e.key == "PO" ? c.after : c.before)
        .emplace_back(e.value.substr(0, tab), e.value.substr(tab + 1));
  }
  return c;
}

bool write_change(platform::FileSystem& fs, const KeptStockChange& c) {
  DeferredEntries entries = {{"KASA", c.register_number},
                             {"OKRES", c.period},
                             {"DOWOD", c.number},
                             {"POZ", std::to_string(c.n)},
                             {"MAG", c.warehouse},
                             {"INDEKS", c.index},
                             {"ILOSC", c.quantity.fixed(3)},
                             {"DATA", std::to_string(c.document_date)},
                             {"OD", stamp_entry(c.since)}};
  for (const auto& [field, text] : c.before) entries.push_back({"PRZED", field + "\t" + text});
  for (const auto& [field, text] : c.after) entries.push_back({"PO", field + "\t" + text});
  return write_deferred_file(fs, c.file, kTag, entries);
}

std::vector<KeptStockChange> waiting_changes(platform::FileSystem& fs) {
  std::vector<KeptStockChange> out;
  for (const std::string& name : deferred_file_names(fs, kExtension)) {
    if (std::optional<KeptStockChange> c = read_change(fs, name)) out.push_back(std::move(*c));
  }
  return out;
}

// `value` of field `field` of `t` as the record stores it, as text.
std::string stored_text(Table& t, const std::string& field, const Value& value) {
  switch (value.type) {
    case Value::Type::Numeric: {
      const int f = t.field_index(field);
      const int decimals = f < 0 ? 0 : t.fields()[static_cast<size_t>(f)].decimals;
      return value.num.rounded(decimals).fixed(decimals);
    }
    case Value::Type::Date:
      return std::to_string(value.julian);
    case Value::Type::Logical:
      return value.logical ? "T" : "F";
    default:
      return value.str;
  }
}

// Whether the current record of `t` holds every field as in `texts`.
bool record_holds(Table& t, const FieldTexts& texts) {
  for (const auto& [field, text] : texts) {
    if (stored_text(t, field, t.get(field)) != text) return false;
  }
  return !texts.empty();
}

// The values before and after `changes` of the current record of `t` (the last change of a field
// is the one that stands).
void note_change(Table& t, const Table::FieldValues& changes, KeptStockChange* c) {
  c->before.clear();
  c->after.clear();
  for (const auto& [field, value] : changes) {
    bool seen = false;
    for (auto& [name, text] : c->after) {
      if (name == field) {
        text = stored_text(t, field, value);
        seen = true;
      }
    }
    if (seen) continue;
    c->before.emplace_back(field, stored_text(t, field, t.get(field)));
    c->after.emplace_back(field, stored_text(t, field, value));
  }
}

std::string document_of(const KeptStockChange& c) {
  return std::string(kSalesDocumentKind) + platform::trim(c.number);
}

std::string what_of(const KeptStockChange& c) {
  return "MAG " + c.warehouse + " INDEKS " + c.index + " ILOSC " + c.quantity.fixed(3);
}

std::string register_prefix(const KeptStockChange& c) {
  return cp852(" kasa ") + c.register_number + ": ";
}

// The change named in the error log under `title` (+ the document) and the activity log; the
// file goes once the error log holds it. False when the log cannot take it (it waits then).
bool name_change(Context& ctx, ActivityLog& log, const KeptStockChange& c, const std::string& title,
                 const std::string& activity) {
  if (!append_posting_note(ctx.fs, ctx.clock, title + document_of(c), what_of(c))) return false;
  ctx.fs.remove(deferred_path(c.file));
  log.add(activity);
  return true;
}

enum class Outcome { kDone, kRecordHeld };

// One kept change: made, named, or left waiting. kRecordHeld when its record stayed locked.
Outcome make_change(Context& ctx, ActivityLog& log, KeptStockChange c) {
  const bool overdue = seconds_between(c.since, ctx.clock.now()) >= kDeferredNamingAfter;
  const std::string not_taken = cp852("Nie zdjęto ze stanu ");
  const std::string not_taken_log = cp852(" nie zdjęto ze stanu: ") + what_of(c);
  ctx.areas.select(kAreaAs);
  Table* stock = ctx.areas.current();
  if (stock == nullptr) return Outcome::kDone;  // the database is not open: it waits
  stock->set_order(1);
  const std::string not_confirmed = cp852("Nie potwierdzono zdjęcia ze stanu ");
  const std::string not_confirmed_log = cp852(" nie potwierdzono zdjęcia ze stanu ") +
                                        document_of(c) + " poz. " + std::to_string(c.n);
  // A change that was being made when the program stopped can be told only from its record.
  const bool begun = !c.after.empty();
  // The document's period is no longer the one open, or the record is gone: it cannot be made.
  if (c.period != ctx.HH || !stock->seek(c.warehouse + c.index) || stock->deleted()) {
    name_change(ctx, log, c, begun ? not_confirmed : not_taken,
                begun ? not_confirmed_log : not_taken_log);
    return Outcome::kDone;
  }
  if (!REC_LOCK(ctx, kRecordWait)) {
    if (overdue) {
      name_change(ctx, log, c, begun ? not_confirmed : not_taken,
                  begun ? not_confirmed_log : not_taken_log);
    }
    return Outcome::kRecordHeld;
  }
  if (begun && record_holds(*stock, c.after)) {
    stock->unlock();  // made before the stop
    ctx.fs.remove(deferred_path(c.file));
    return Outcome::kDone;
  }
  if (begun && !record_holds(*stock, c.before)) {
    stock->unlock();  // changed by another party since the stop: it can no longer be told
    name_change(ctx, log, c, not_confirmed, not_confirmed_log);
    return Outcome::kDone;
  }
  const Table::FieldValues changes = stock_decrease(*stock, c.quantity, c.document_date);
  note_change(*stock, changes, &c);
  // The values before and after stand in the file before the record is changed.
  if (!write_change(ctx.fs, c)) {
    stock->unlock();
    return Outcome::kDone;  // it waits, as it was
  }
  stock->replace_fields(changes);
  // Read back under the lock: a write the error handler let fail left the record as it was.
  const bool made = stock->lock_record() && record_holds(*stock, c.after);
  stock->unlock();
  if (!made) return Outcome::kDone;  // the write was refused: the record holds PRZED, it waits
  ctx.fs.remove(deferred_path(c.file));
  log.add(register_prefix(c) + cp852("zdjęto ze stanu ") + document_of(c) + " poz. " +
          std::to_string(c.n) + cp852(" (odłożone)"));
  return Outcome::kDone;
}

}  // namespace

bool keep_stock_change(PostingRun& run, int n, const std::string& warehouse,
                       const std::string& index, const platform::Decimal& q) {
  Context& ctx = run.ctx;
  const platform::Stamp now = ctx.clock.now();
  const std::string order = new_deferred_order(ctx.fs, now, {});
  if (order.empty()) return false;
  KeptStockChange c;
  c.file = order + std::string(kExtension);
  c.register_number = ctx.NR_KASY;
  c.period = ctx.HH;
  c.number = run.M_NRD;
  c.n = n;
  c.warehouse = warehouse;
  c.index = index;
  c.quantity = q;
  c.document_date = run.M_DATA;
  c.since = now;
  if (!write_change(ctx.fs, c)) return false;
  run.log.add(register_prefix(c) + cp852("odłożono zdjęcie ze stanu ") + document_of(c) + " poz. " +
              std::to_string(n));
  return true;
}

void make_waiting_stock_changes(Context& ctx, ActivityLog& log) {
  Routine routine(ctx, "ODLOZONE_STAN");
  std::set<std::string> held;  // records found locked in this turn
  for (KeptStockChange& c : waiting_changes(ctx.fs)) {
    const std::string key = c.warehouse + c.index;
    if (held.count(key)) continue;
    if (make_change(ctx, log, std::move(c)) == Outcome::kRecordHeld) held.insert(key);
  }
}

std::vector<int> stock_changes_kept_for(platform::FileSystem& fs, const std::string& period,
                                        const std::string& number) {
  std::vector<int> rows;
  for (const KeptStockChange& c : waiting_changes(fs)) {
    if (c.period == period && c.number == number) rows.push_back(c.n);
  }
  return rows;
}

size_t waiting_stock_change_count(platform::FileSystem& fs) {
  return deferred_file_names(fs, kExtension).size();
}

}  // namespace rd
