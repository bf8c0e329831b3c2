// What the reconciliation reads, all read-only and shared: the readout archive and the readouts
// it could not keep, the error log and the side copies of the sales (what the program has named),
// the posting journal and the sales file a stop left for the next start, the register table, and
// the sales documents of the periods the readouts' days fall in, as the program finds them (the
// company table's working period and the period folders beside it).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/decimal.h"
#include "posting/sales_line.h"

namespace rd::dbcheck {

// One line the register handed over: a sale (the four fields present), a line that looks like a
// sale but cannot be read (the program names it), or a line too long for the program to read
// whole (the program names its beginning).
struct HandedLine {
  std::string text;  // as in the sales file, without its line end
  std::optional<SalesLine> sale;
  bool too_long = false;
};

struct Readout {
  std::string register_number;  // from the file name ("01")
  int64_t day = 0;              // Julian day of the day folder
  int seconds = 0;              // time of day the sales file was taken
  std::string file;             // "robrd\arch\2026-12-15\01-140533.txt"
  std::vector<HandedLine> lines;
  bool kept_aside = false;  // its sales waited for a later cycle: posted after the next readout
};

// Sales the program keeps aside to post at a later cycle (the database was busy): the lines of
// one readout that wait, and the kept file they wait in.
struct WaitingSales {
  std::string file;          // "robrd\odl\2026121510000000-1.sd"
  std::string archive_file;  // the readout they come from
  std::vector<std::string> lines;
};

// A sales line the program named: an error-log "Nie odebrano" record or a line of a side copy.
struct NamedLine {
  std::string text;
  int day = 0, month = 0;  // of the record; 0 for a side copy (no date)
  std::string where;       // "5471erro.txt" or the side copy's name
};

struct DocumentLine {
  std::string mag, indeks;
  std::optional<std::string> code;  // the article code of its stock record, when found
  bool code_is_kod13 = false;       // code from KOD13; otherwise from INDEKS
  platform::Decimal value;          // WARTOSC, exact
  platform::Decimal quantity;       // ILOSC, exact
  int lp = 0;
};

struct Document {
  std::string period;  // "26\12"
  std::string number;  // trimmed
  uint32_t record = 0;
  int64_t date = 0;                  // DATA
  std::optional<int64_t> posted_at;  // R_DATA and R_CZAS as seconds since day 0, when present
  std::string register_number;       // the register its NODB names
  std::vector<DocumentLine> lines;
  std::string name() const { return "SD " + number + " (" + period + ")"; }
};

struct Register {
  std::string number;        // as in PKASA, trimmed
  std::string archive_name;  // as the archive names its readouts ("01"; "_x" for "/x")
  std::string description;
  double port = 0;
  std::string document_name() const;  // the NODB the program writes for it
};

// The lines of a sales file as the program splits them: at CR LF, at a lone LF and at the end.
std::vector<std::string> split_sales_lines(const std::string& content);
// The handed-over lines of a sales file (empty lines and lines without the first three ";" of a
// sale dropped).
std::vector<HandedLine> handed_lines(const std::string& content);

// Every readout in the archive from `from` to `to` (Julian days, inclusive), of `only_register`
// when not empty, in the order they were taken.
std::vector<Readout> read_archive(int64_t from, int64_t to, const std::string& only_register);

std::vector<NamedLine> read_named_lines();

std::vector<WaitingSales> read_waiting_sales();

// Problems met while reading (a table that does not open); each one line. Notes: what the
// reader passed by (odd register rows), no fault of the sales.
struct SourceProblems {
  std::vector<std::string> lines;
  std::vector<std::string> notes;
};

// The served registers of "rd5471.dbf" (the first described row of each number), by the name
// the archive gives their readouts; every other described row is named in `problems.notes`.
std::map<std::string, Register> read_registers(SourceProblems& problems);

// The working period of the company table ("26\12"); empty when it cannot be read.
std::string working_period(SourceProblems& problems);

// The sales documents ("SD ") of `period` written for one of `registers` (by NODB), with their
// lines and the article code of each line's stock record.
std::vector<Document> read_documents(const std::string& period,
                                     const std::map<std::string, Register>& registers,
                                     SourceProblems& problems);

// Sales the next start of the program takes over, read as the start reads them: the sales file
// a readout handed over that no run took (the program stopped in between), or the lines of a
// posting or naming run a stop cut short (its unfinished journal).
struct StartSales {
  std::string register_number;  // as the journal names it
  std::string file;             // "DATA_OUT.TXT" or "5471SD.JRN"
  std::vector<std::string> lines;
};
std::optional<StartSales> read_sales_for_next_start();

// A readout the program could not keep in the archive (5471arch.brk): its day is unprovable.
struct ArchiveGap {
  std::string register_number;  // as the archive names it
  int64_t day = 0;
  std::string line;  // the record as written
};
std::vector<ArchiveGap> read_archive_gaps(int64_t from, int64_t to,
                                          const std::string& only_register);

}  // namespace rd::dbcheck
