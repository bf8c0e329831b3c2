// The changes one article build makes to the sent-articles ledger, written in a few large writes
// rather than one per field and row: the line numbers of the previous build cleared block by
// block in the pass that reads the ledger, a changed row rewritten whole with one write, and the
// new rows noted (as views of the caller's codes and lines) and appended together in large
// sequential writes once the upload file is whole.
//
// The build holds the ledger open exclusively as a table (no index: the build looks rows up in
// its own map) and writes through that table's file; the table itself changes nothing from the
// moment the writes begin until it is closed, so the file ends as the table would have left it:
// the rows, the end byte after the last one and the header counting them, dated today.
//
// A stop of the program before the appends leaves the new rows out of the ledger, and the note of
// interrupted_upload.h drops the register's rows anyway. A write that fails goes through the
// table's error hook; the writes stop there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf_table.h"
#include "tables/work_areas.h"

namespace rd {

class LedgerWrites {
 public:
  // REQUIRES: `ledger` opened exclusively, with the four ledger fields, and not changed through
  // its own calls from here on.
  LedgerWrites(tables::TableEnv& env, tables::DbfTable& ledger);

  // Calls `visit(recno, record)` for every row not marked deleted, in record order, after its
  // LICZNIK has been cleared in `record` when it was not zero; the cleared rows are written back
  // with one write per block read. False when a block could not be read or written back.
  template <typename Visit>
  bool clear_numbers_and_visit(Visit visit);

  // Rows are whole records made of the four fields: live, PKASA, KOD13, TEKST, LICZNIK.
  // Rewrites row `recno` (a row of the file or one appended by this build), written at once.
  bool rewrite(uint32_t recno, std::string_view pkasa, std::string_view kod13,
               std::string_view text, int licznik);
  // Room for this many appended rows.
  void reserve(size_t rows) { pending_.reserve(rows); }
  // Adds a row to those appended by finish(); returns the number it will have. The bytes `kod13`
  // (13 of them) and `text` view must stay as they are until finish() or undo(); `pkasa` is the
  // same for every row appended.
  uint32_t append(std::string_view pkasa, std::string_view kod13, std::string_view text,
                  int licznik);

  // Appends the new rows and, when anything was written, the end byte and the header. False when
  // a write failed (the rows not appended are then not in the ledger).
  bool finish();
  // After an upload file that could not be written: the rows this build rewrote are marked
  // deleted and its new rows are dropped, so the next build sends them all again.
  void undo();

 private:
  std::string record(std::string_view pkasa, std::string_view kod13, std::string_view text,
                     int licznik) const;
  bool write(uint64_t offset, std::string_view bytes);
  uint64_t offset_of(uint32_t recno) const;

  tables::TableEnv& env_;
  tables::DbfTable& table_;
  platform::File* file_ = nullptr;
  tables::dbf::Header header_;
  uint32_t count_ = 0;                // rows in the file before the appends
  int fields_[4] = {-1, -1, -1, -1};  // PKASA, KOD13, TEKST, LICZNIK; -1 when missing
  size_t licznik_offset_ = 0;
  std::string zero_licznik_;  // LICZNIK = 0 as stored (empty without the field)
  struct PendingRow {         // small: a first fill notes a row per article
    const char* kod13;        // 13 bytes
    const char* text;
    uint32_t text_length;
    int licznik;
  };
  std::string pkasa_;                // of the rows to append
  std::vector<PendingRow> pending_;  // the rows to append, in order
  std::vector<uint32_t> rewritten_;  // rows of the file this build rewrote
  bool written_ = false;             // anything written: the header is due
  bool failed_ = false;
};

template <typename Visit>
bool LedgerWrites::clear_numbers_and_visit(Visit visit) {
  constexpr uint32_t kBlockRecords = 4096;
  const size_t rl = header_.record_length;
  std::string block;
  for (uint32_t first = 1; first <= count_;) {
    const uint32_t got =
        table_.read_records(first, std::min(kBlockRecords, count_ - first + 1), &block);
    if (got == 0) {
      table_.go_to(first);  // reports what stops the read
      return false;
    }
    size_t changed_from = block.size(), changed_to = 0;
    for (uint32_t i = 0; i < got; ++i) {
      char* row = block.data() + size_t{i} * rl;
      if (row[0] == tables::dbf::kDeleted) continue;
      // A stored number is non-zero exactly when one of its digits is.
      char* licznik = row + licznik_offset_;
      if (std::any_of(licznik, licznik + zero_licznik_.size(),
                      [](char c) { return c >= '1' && c <= '9'; })) {
        zero_licznik_.copy(licznik, zero_licznik_.size());
        changed_from = std::min(changed_from, size_t{i} * rl);
        changed_to = size_t{i + 1} * rl;
      }
      visit(first + i, std::string_view(row, rl));
    }
    if (changed_to > changed_from &&
        !write(offset_of(first) + changed_from,
               std::string_view(block).substr(changed_from, changed_to - changed_from))) {
      return false;
    }
    first += got;
  }
  return true;
}

}  // namespace rd
