// A wholesale station for the multi-station load test: a separate process (a fork of the test)
// that works on the period tables the way the wholesale program does while the register link
// posts sales. It opens the tables shared with every index file for each piece of work and closes
// them afterwards, and through the same helpers as the link (NET_USE, REC_LOCK, ADD_REC):
//   - writes sales documents: the number from the "SD " counter under its record lock (the first
//     number above the counter that no header holds), the header, one to three lines, and the
//     stock decrease of each line under the stock record's lock;
//   - changes stock quantities under record locks, holding the lock a little while;
//   - now and then holds a stock record locked for longer than the link waits for it;
//   - now and then holds the counter record for a while between reading its number and storing
//     it, sometimes for longer than the link waits for it;
//   - now and then opens a table exclusively and, for the stock table, changes a quantity and a
//     price in that mode.
// Every stock quantity it changes is written to its ledger "station<N>_ledger.txt", one line
// "<MAG><INDEKS>;<change>;<how>" per change (how: document, held or exclusive), flushed at once.
// At the end it writes its figures to "station<N>_figures.txt" ("<name> <count>" lines, then
// "error <message>" for each table error). It works until the file `stop_file` exists.
//
// Waits of the helpers pass on the fake clock; each pause also sleeps for real (fake_pause), as
// the link's pauses do in the test.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "posting/sales_document.h"
#include "support/fakes.h"
#include "tables/work_areas.h"
#include "wholesale/locks.h"

namespace rd::test {

// Real time slept for a retry pause of the helpers: 25 ms for a half-second lock or append pause
// (a 15-second lock wait lasts about 0.75 s, a 30-second one 1.5 s), 100 ms for a one-second open
// pause (the 20 attempts of an open last about 2 s, well beyond the stations' exclusive holds of at
// most 0.12 s). The key slices of 0.1 s between cycles do not sleep.
inline void fake_pause(double fake_seconds) {
  if (fake_seconds >= 1) {
    usleep(static_cast<useconds_t>(fake_seconds * 100000));
  } else if (fake_seconds >= 0.5) {
    usleep(25000);
  }
}

inline void sleep_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

inline std::string station_ledger_file(int station) {
  return "station" + std::to_string(station) + "_ledger.txt";
}
inline std::string station_figures_file(int station) {
  return "station" + std::to_string(station) + "_figures.txt";
}

// The name a station writes into the NODB field of its document headers.
inline std::string station_document_name(int station) {
  return "Stacja hurtowa " + std::to_string(station);
}

struct StationPlan {
  int station = 1;
  std::string period;             // period directory as the program names it, e.g. "24\05"
  std::vector<std::string> rows;  // MAG + INDEKS of the live stock rows it may change
  std::string stop_file;          // the station ends once this file exists
  unsigned seed = 1;
};

class WholesaleStation {
 public:
  explicit WholesaleStation(StationPlan plan) : plan_(std::move(plan)), random_(plan_.seed) {
    keys_.on_wait = [this](double seconds) {
      if (seconds >= 0.5) ++figures_["lock_or_open_pauses"];
      fake_pause(seconds);
    };
  }

  // Works until the stop file exists; returns the exit code for the process.
  int run() {
    ledger_ = std::fopen(station_ledger_file(plan_.station).c_str(), "a");
    if (!ledger_) return 3;
    while (access(plan_.stop_file.c_str(), F_OK) != 0) {
      const int pick = between(1, 100);
      if (pick <= 30) {
        document(/*hold_counter=*/false);
      } else if (pick <= 36) {
        document(/*hold_counter=*/true);
      } else if (pick <= 80) {
        stock_change(/*long_hold=*/false);
      } else if (pick <= 86) {
        stock_change(/*long_hold=*/true);
      } else {
        exclusive_open();
      }
      ctx_.areas.close_all();
      sleep_ms(between(1, 8));
    }
    std::fclose(ledger_);
    figures_["table_errors"] += static_cast<int>(errors_.size());
    std::ofstream out(station_figures_file(plan_.station));
    for (const auto& [name, count] : figures_) out << name << " " << count << "\n";
    for (const std::string& e : errors_) out << "error " << e << "\n";
    return out ? 0 : 4;
  }

 private:
  static constexpr int kAreaStock = 2, kAreaLines = 5, kAreaHeaders = 6, kAreaKinds = 9;
  static constexpr int kAreaOther = 10;

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string path(const char* name) const { return plan_.period + "\\" + name; }
  const std::string& any_row() {
    return plan_.rows[std::uniform_int_distribution<size_t>(0, plan_.rows.size() - 1)(random_)];
  }

  bool open(int area, const char* table, std::initializer_list<const char*> indexes,
            bool exclusive = false, double wait = 20) {
    ctx_.areas.select(area);
    if (!NET_USE(ctx_, path(table), table, exclusive, wait)) {
      ++figures_[exclusive ? "exclusive_refused" : "open_given_up"];
      return false;
    }
    for (const char* index : indexes) ctx_.areas.current()->open_index(path(index));
    return true;
  }
  bool open_stock() { return open(kAreaStock, "as", {"as", "as2", "as3"}); }

  void note(const std::string& row, double change, const char* how) {
    std::fprintf(ledger_, "%s;%.3f;%s\n", row.c_str(), change, how);
    std::fflush(ledger_);
  }

  // Changes the quantity of stock row `row` by `change` under its record lock; false when the
  // row is not found or the lock is not had within 15 s.
  bool change_stock(const std::string& row, double change, int hold_ms) {
    ctx_.areas.select(kAreaStock);
    tables::Table* stock = ctx_.areas.current();
    stock->set_order(1);
    if (!stock->seek(row)) {
      ++figures_["row_not_found"];
      return false;
    }
    if (!REC_LOCK(ctx_, 15)) {
      ++figures_["lock_given_up"];
      return false;
    }
    if (hold_ms > 0) sleep_ms(hold_ms);
    stock->replace("ILOSC", tables::Value::N(stock->get_number("ILOSC") +
                                             platform::Decimal::from_double(change).value()));
    stock->unlock();
    note(row, change, hold_ms > 0 ? "held" : "document");
    return true;
  }

  // A sales document of the wholesale program, numbered by the counter rule.
  void document(bool hold_counter) {
    if (!open(kAreaKinds, "slow", {"slow"}) || !open(kAreaHeaders, "dowod", {"dowod1", "dowod2"}) ||
        !open(kAreaLines, "dow", {"dow1", "dow2", "dow3"}) || !open_stock()) {
      return;
    }
    ctx_.areas.select(kAreaKinds);
    tables::Table* kinds = ctx_.areas.current();
    kinds->set_order(1);
    if (!kinds->seek("SD ")) {
      ++figures_["no_counter"];
      return;
    }
    if (!REC_LOCK(ctx_, 30)) {
      ++figures_["lock_given_up"];
      return;
    }
    const int64_t number =
        first_free_number(ctx_.areas, "SD ", kinds->get_number("NRD").whole_part() + 1);
    if (hold_counter) {
      // The number is read; the counter stays locked while the document is made out, now and
      // then for longer than the link waits for it (30 s, about 1.5 s here).
      const bool long_hold = between(1, 3) == 1;
      ++figures_[long_hold ? "long_counter_holds" : "counter_holds"];
      sleep_ms(long_hold ? between(1700, 2200) : between(50, 200));
    }
    kinds->replace("NRD", tables::Value::N(number));
    kinds->unlock();
    const std::string nrd = document_number_text(number);

    ctx_.areas.select(kAreaHeaders);
    tables::Table* headers = ctx_.areas.current();
    if (!ADD_REC(ctx_, 15)) {
      ++figures_["append_given_up"];
      return;
    }
    headers->replace("R_P", tables::Value::C("R"));
    headers->replace("S_Z", tables::Value::C("S"));
    headers->replace("RD", tables::Value::C("SD "));
    headers->replace("NRD", tables::Value::C(nrd));
    headers->replace("DATA", tables::Value::D(clock_.today()));
    headers->replace("MAG", tables::Value::C("1"));
    headers->replace("KTO", tables::Value::C("O"));
    headers->replace("NODB", tables::Value::C(station_document_name(plan_.station)));
    headers->unlock();
    ++figures_["documents"];

    const int lines = between(1, 3);
    for (int n = 1; n <= lines; ++n) {
      const std::string row = any_row();
      const int quantity = between(1, 4);
      ctx_.areas.select(kAreaLines);
      tables::Table* dow = ctx_.areas.current();
      if (!ADD_REC(ctx_, 15)) {
        ++figures_["append_given_up"];
        continue;
      }
      char lp[16];
      std::snprintf(lp, sizeof lp, "%3d", n);
      dow->replace("R_P", tables::Value::C("R"));
      dow->replace("S_Z", tables::Value::C("S"));
      dow->replace("RD", tables::Value::C("SD "));
      dow->replace("NRD", tables::Value::C(nrd));
      dow->replace("DATA", tables::Value::D(clock_.today()));
      dow->replace("LP", tables::Value::C(lp));
      dow->replace("KTO", tables::Value::C("O"));
      dow->replace("MAG", tables::Value::C(row.substr(0, 1)));
      dow->replace("INDEKS", tables::Value::C(row.substr(1)));
      dow->replace("ILOSC", tables::Value::N(quantity));
      dow->unlock();
      ++figures_["document_lines"];
      change_stock(row, -quantity, 0);
    }
  }

  void stock_change(bool long_hold) {
    if (!open_stock()) return;
    static constexpr double kChanges[] = {1, 5, -1, -2, 0.5, 12};
    const double change = kChanges[between(0, 5)];
    // A long hold outlasts the link's 15-second wait for a stock record (about 0.75 s).
    const int hold = long_hold ? between(1000, 1400) : between(2, 20);
    if (change_stock(any_row(), change, hold))
      ++figures_[long_hold ? "long_holds" : "stock_changes"];
  }

  // The stock table (changed in that mode), the customers or the headers, opened exclusively
  // for a short while. Refused while anyone else has the table open.
  void exclusive_open() {
    const int which = between(0, 2);
    bool opened = false;
    if (which == 0) {
      opened = open(kAreaStock, "as", {"as", "as2", "as3"}, true, 5);
    } else if (which == 1) {
      opened = open(kAreaOther, "pk", {"pk"}, true, 5);
    } else {
      opened = open(kAreaHeaders, "dowod", {"dowod1", "dowod2"}, true, 5);
    }
    if (!opened) return;
    ++figures_["exclusive_opens"];
    if (which == 0) {
      tables::Table* stock = ctx_.areas.current();
      const std::string row = any_row();
      stock->set_order(1);
      if (stock->seek(row)) {
        stock->replace("ILOSC", tables::Value::N(stock->get_number("ILOSC") + 3));
        stock->replace("CENA2", tables::Value::N(stock->get_number("CENA2") +
                                                 platform::Decimal::from_units(1, 1)));
        note(row, 3, "exclusive");
        ++figures_["exclusive_stock_changes"];
      }
    }
    sleep_ms(between(30, 120));
  }

  StationPlan plan_;
  std::mt19937 random_;
  FakeClock clock_;
  ScriptedKeys keys_{clock_};
  platform::Keyboard keyboard_{keys_, clock_};
  platform::Screen screen_;
  ScriptedProcesses processes_;
  std::vector<std::string> errors_;
  tables::TableEnv env_{platform::real_file_system(), clock_,
                        [this](const platform::RuntimeError& e) {
                          errors_.push_back(e.message());
                          return platform::ErrorAction::Default;
                        }};
  Context ctx_{Services{platform::real_file_system(), clock_, keyboard_, screen_, processes_},
               env_};
  std::map<std::string, int> figures_;
  std::FILE* ledger_ = nullptr;
};

}  // namespace rd::test
