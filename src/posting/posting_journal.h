// The posting journal "5471SD.JRN" in the working directory: what a driver readout and the
// posting run after it are about to write into the wholesale database and how far they got. A
// readout or a run cut short (the program killed, the machine stopped) leaves it unfinished; the
// next start finds it and finishes the work from it (posting_recovery.h). The wholesale files
// keep their formats: the journal is this system's own file.
//
// CP852 text, one entry a line, fields separated by TAB, every line ending in CR LF:
//   ENTRY      FIELDS                                 WRITTEN
//   RD5471SD   format version "2"                     first line
//   KASA       register number (NR_KASY)              at the start of the readout or the run
//   ODCZYT     stamp of the sales file before it      a readout journal: the driver's readout
//              (size, time, hash; -1 when missing)    is about to run; what it writes is handed
//                                                     over (settled once a run took the file)
//   OKRES      period directory (HH)
//   DATA       the document date M_DATA (Julian day)
//   PLIK       size, modification time and hash of the sales file, blank-separated
//   BLEDY      size of "5471ERRO.TXT" before the run (0 when missing)
//   ODL        kept file (deferred_sales.h)           the run posts sales kept aside earlier;
//                                                     the kept file is the run's from here on
//   ZGLOSZENIE -                                      a naming journal: its sales are named,
//                                                     never posted
//   S          one line of the sales file             one entry per line, the file as read
//   S+         the beginning of a line too long       (in file order, among the S entries)
//   ZGL        a sales line                           the line was named in the error log (or
//                                                     the side copy) during the run; a stop may
//                                                     fall between the naming and this entry, so
//                                                     the records after BLEDY's size count too
//   POZ        n, MAG, INDEKS, ILOSC, sales line      one per accepted row, after reading
//   CZYTANE    -                                      reading done; nothing written to the
//                                                     wholesale tables before this entry
//   ODLOZ      kept file                              the counter stayed held: the accepted
//                                                     sales go to that kept file instead of a
//                                                     document (written before the file is)
//   NUMER      document number (8 characters)         after the counter was advanced
//   NAGLOWEK   header records before the append      just before the header append; the
//                                                     append waits until this entry is written
//   NAGLOWEK+  record number of the header           after the header was appended and filled
//   NAGLOWEK-  -                                      the header could not be appended (every
//                                                     sales line went to the error log)
//   LINIA      n, line records before the append     just before the line append of row n;
//                                                     no row is begun without this entry
//   LINIA+     n, record number                      after the line was appended and filled
//   LINIA-     n                                      the line could not be appended, or was
//                                                     taken back (marked deleted)
//   SUMY       n                                      row n's share of the totals added or noted
//   ZDJECIE    n, the stock record's ILOSC before     under the stock record's lock, just before
//                                                     row n's stock change is written; no stock
//                                                     change without this entry
//   STAN       n                                      row n's stock change made or noted
//   ZAOKR      -                                      the final rounding done or noted
//   KONIEC     -                                      the run ended: all written or reported
//
// The start entries (up to the last S) are written to "5471SD.TMP", synced and renamed over the
// journal, so the journal never holds half a start. Later entries are appended, one write each;
// the start that finishes a cut run appends its own entries to the run's journal (rewritten first
// without an entry the stop cut short), so a stop during that start is finished by the next one.
// Of repeated entries for one row (LINIA, LINIA+ ...) or for the header the last counts. A
// finished journal stays until the next readout: its PLIK tells the start-up which sales file
// was posted last. Invariant: a document line of the run exists only after its LINIA entry, and
// a stock change only after its ZDJECIE entry, so a journal cut short by a full disk never hides
// a written line or stock change from the start; the run stops writing documents at the first
// entry it cannot write.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/sales_file_lines.h"
#include "exchange/sales_file_stamp.h"
#include "platform/file_system.h"
#include "posting/posting_run.h"

namespace rd {

inline constexpr std::string_view kPostingJournal = "5471SD.JRN";
inline constexpr std::string_view kPostingJournalTemp = "5471SD.TMP";
// Where a reported journal is kept aside, so that it is reported once.
inline constexpr std::string_view kPostingJournalAside = "5471SD.ZGL";

// Starts the journal of the posting run `run` of the sales file whose bytes are `content` (stamp
// `stamp`) for the current register, written and synced. False when it cannot be written; the
// run must then write nothing into the tables.
bool begin_posting_journal(PostingRun& run, const SalesFileStamp& stamp, std::string_view content);
// The same for the sales lines `lines` (the lines of a file that a start posts after a stop);
// with `naming`, a naming journal (ZGLOSZENIE): the run names its lines, and a start after a stop
// names those it had not named yet.
bool begin_posting_journal(PostingRun& run, const SalesFileStamp& stamp,
                           const std::vector<SalesFileLine>& lines, bool naming = false);

// Before the driver's readout of register `register_number`: a readout journal naming the sales
// file as it is before the readout (`before`), written whole, so that a stop between the readout
// and the start of its posting is found at the next start and the file the driver wrote posted
// then. False when it cannot be written.
bool begin_readout_journal(platform::FileSystem& fs, std::string_view register_number,
                           const SalesFileStamp& before);

// At a start that finishes the run of the unfinished journal `text`: the journal rewritten with
// its whole entries only (an entry a stop cut short is dropped) and opened for the entries of
// `run`. False when it cannot be written.
bool reopen_posting_journal(PostingRun& run, std::string_view text);

// Appends one entry (fields joined by TAB) to the journal of the present run. False when no run
// has a journal open or the entry could not be written (the journal is then closed for the run).
bool journal_entry(PostingRun& run, std::initializer_list<std::string_view> fields);

// Closes the journal of the run without ending it (nothing written): a run left by an error
// that ended it keeps its journal unfinished, and no handle on it.
void close_posting_journal(PostingRun& run);

// Ends the journal of the run: KONIEC when every sale was written or named; when KONIEC cannot
// be appended, a settled journal naming `stamp` takes its place (or, failing that, the journal
// is removed: everything it describes is in the tables or named). A run with unsettled sales
// leaves its journal unfinished, for the next start to report them.
void end_posting_journal(PostingRun& run, const SalesFileStamp& stamp);

// An unfinished journal of the sales file `content` (stamp `stamp`) that no run posts: written
// before its lines are named at once (a cut readout, a file no run started on), so a stop before
// the journal is settled is reported at the next start for the lines not named yet, and no line
// a second time. Its ZGLOSZENIE entry tells the start to name its lines, never to post them.
bool write_naming_journal(platform::FileSystem& fs, std::string_view register_number,
                          const SalesFileStamp& stamp, std::string_view content);

// Appends one entry to the journal file as it stands, outside any run (after a stop, to square it
// with what was kept aside). False when there is no journal or it cannot be written.
bool append_to_journal(platform::FileSystem& fs, std::initializer_list<std::string_view> fields);

// A finished journal naming `stamp` as the sales file handled last (written at start-up after a
// report, and after a readout that handed no file over for posting).
bool write_settled_journal(platform::FileSystem& fs, std::string_view register_number,
                           const SalesFileStamp& stamp);

// A journal as read back.
struct PostingJournal {
  struct Row {
    int n = 0;
    std::string mag, indeks, sales_line;
    platform::Decimal quantity;
    bool line_started = false;  // LINIA
    uint32_t lines_before = 0;
    int64_t line_record = -1;  // LINIA+: record; LINIA-: 0; -1: neither
    bool totals_done = false, stock_done = false;
    std::optional<platform::Decimal> stock_before;  // ZDJECIE
  };
  int version = 0;  // of the first line
  std::string register_number, period;
  std::optional<SalesFileStamp> readout_before;  // ODCZYT: a readout journal
  bool naming = false;                           // ZGLOSZENIE: a naming journal
  int64_t document_date = 0;                     // DATA; 0 in a journal without it
  SalesFileStamp stamp;
  std::vector<std::string> sales;    // S and S+, in file order
  std::vector<bool> sales_too_long;  // for each of `sales`: S+
  std::vector<std::string> named;    // ZGL
  int64_t error_log_size = -1;       // BLEDY; -1 in a journal without it
  std::vector<Row> rows;             // POZ
  bool read_done = false;            // CZYTANE
  std::string number;                // NUMER
  bool header_started = false;       // NAGLOWEK
  uint32_t headers_before = 0;
  int64_t header_record = -1;  // NAGLOWEK+: record; NAGLOWEK-: 0; -1: neither
  bool rounded = false, finished = false;
  std::string kept_from;  // ODL: the kept file the run posts
  std::string kept_in;    // ODLOZ: the kept file the run's sales went to
};

// The journal in `text`; nothing when it is not one (no first line of the right form).
std::optional<PostingJournal> parse_posting_journal(std::string_view text);

}  // namespace rd
