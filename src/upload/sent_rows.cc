// The flat look-up table of one register's ledger rows (see sent_rows.h).
#include "upload/sent_rows.h"

#include <cstring>

namespace rd {

uint64_t SentRows::hash(std::string_view code) {
  // The 13 bytes as two words, multiplied and folded so that every byte reaches the low bits
  // that pick the slot (codes often differ only in their last digits).
  uint64_t a = 0, b = 0;
  std::memcpy(&a, code.data(), 8);
  std::memcpy(&b, code.data() + 8, kCodeLength - 8);
  uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ULL)) * 0xD6E8FEB86659FD93ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return h ^ (h >> 29);
}

size_t SentRows::probe(std::string_view code) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash(code) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (!s.used || std::memcmp(s.code, code.data(), kCodeLength) == 0) return i;
  }
}

void SentRows::reserve(size_t rows) {
  size_t capacity = 16;
  while (capacity < 2 * rows) capacity *= 2;
  if (capacity <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  for (const Slot& s : old) {
    if (s.used) slots_[probe(std::string_view(s.code, kCodeLength))] = s;
  }
}

void SentRows::grow() { reserve(slots_.size()); }

void SentRows::add(std::string_view code, uint32_t record, std::string_view text) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  Slot& s = slots_[probe(code)];
  if (s.used) return;
  std::memcpy(s.code, code.data(), kCodeLength);
  s.used = true;
  s.record = record;
  s.text_at = texts_.size();
  s.text_length = static_cast<uint32_t>(text.size());
  texts_ += text;
  ++used_;
}

size_t SentRows::find(std::string_view code) const {
  if (slots_.empty()) return npos;
  const size_t i = probe(code);
  return slots_[i].used ? i : npos;
}

void SentRows::set_text(size_t entry, std::string_view text) {
  Slot& s = slots_[entry];
  s.text_at = texts_.size();
  s.text_length = static_cast<uint32_t>(text.size());
  texts_ += text;
}

}  // namespace rd
