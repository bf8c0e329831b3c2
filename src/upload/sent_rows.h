// The ledger rows of one register as a build looks them up: code (the 13 bytes of KOD13) -> the
// row's record number and the line it holds without trailing blanks. The entries in the order
// added, a small open-addressing table of entry numbers over them and one text buffer, so a
// register with a hundred thousand articles costs a few allocations rather than one per row. A
// look-up first tries the entry after the one found last: a build asks for the articles in the
// order an earlier build added them to the ledger, so most look-ups touch no table slot at all.
//
// A text may be kept as a view of bytes that outlive the table (the shared selection's lines), so
// the common row, whose line is the one the selection has, costs no copy of it.
//
// Invariant: at most one entry per code; the first row added for a code is the one kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

class SentRows {
 public:
  static constexpr size_t kCodeLength = 13;
  static constexpr size_t npos = static_cast<size_t>(-1);

  void reserve(size_t rows);
  // Adds a row unless its code is there already. REQUIRES: code.size() == kCodeLength. With
  // `view`, the text is kept where it is: its bytes must outlive the table.
  void add(std::string_view code, uint32_t record, std::string_view text, bool view = false);
  // The entry of a code, npos when absent. REQUIRES: code.size() == kCodeLength.
  size_t find(std::string_view code) const;
  uint32_t record(size_t entry) const { return entries_[entry].record; }
  std::string_view text(size_t entry) const {
    const Entry& e = entries_[entry];
    if (e.view) return std::string_view(reinterpret_cast<const char*>(e.text_at), e.text_length);
    return std::string_view(texts_).substr(e.text_at, e.text_length);
  }
  // `view` as for add().
  void set_text(size_t entry, std::string_view text, bool view = false);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    char code[kCodeLength];
    bool view = false;  // text_at is the address of the text, else its place in texts_
    uint32_t record = 0;
    uint32_t text_length = 0;
    uintptr_t text_at = 0;
  };
  static uint64_t hash(std::string_view code);
  size_t probe(std::string_view code) const;  // the slot naming the code or the free one
  void rehash(size_t capacity);

  std::vector<Entry> entries_;  // in the order added
  // Entry number + 1 of the code hashed there, 0 = free; size a power of two, at most half used.
  std::vector<uint32_t> slots_;
  std::string texts_;
  mutable size_t next_ = 0;  // the entry after the one found last
};

}  // namespace rd
