// The flat look-up table of one register's ledger rows (see sent_rows.h).
#include "upload/sent_rows.h"

#include <algorithm>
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
    const uint32_t s = slots_[i];
    if (s == 0 || std::memcmp(entries_[s - 1].code, code.data(), kCodeLength) == 0) return i;
  }
}

void SentRows::rehash(size_t capacity) {
  slots_.assign(capacity, 0);
  for (size_t e = 0; e < entries_.size(); ++e) {
    slots_[probe(std::string_view(entries_[e].code, kCodeLength))] = static_cast<uint32_t>(e + 1);
  }
}

void SentRows::reserve(size_t rows) {
  entries_.reserve(rows);
  size_t capacity = 16;
  while (capacity < 2 * rows) capacity *= 2;
  if (capacity > slots_.size()) rehash(capacity);
}

void SentRows::add(std::string_view code, uint32_t record, std::string_view text, bool view) {
  if (2 * (entries_.size() + 1) > slots_.size()) rehash(std::max<size_t>(16, 2 * slots_.size()));
  const size_t i = probe(code);
  if (slots_[i] != 0) return;
  Entry e;
  std::memcpy(e.code, code.data(), kCodeLength);
  e.record = record;
  entries_.push_back(e);
  set_text(entries_.size() - 1, text, view);
  slots_[i] = static_cast<uint32_t>(entries_.size());
}

size_t SentRows::find(std::string_view code) const {
  if (next_ < entries_.size() && std::memcmp(entries_[next_].code, code.data(), kCodeLength) == 0) {
    return next_++;
  }
  if (slots_.empty()) return npos;
  const uint32_t s = slots_[probe(code)];
  if (s == 0) return npos;
  next_ = s;  // the entry after entry s - 1
  return s - 1;
}

void SentRows::set_text(size_t entry, std::string_view text, bool view) {
  Entry& e = entries_[entry];
  e.view = view;
  e.text_length = static_cast<uint32_t>(text.size());
  if (view) {
    e.text_at = reinterpret_cast<uintptr_t>(text.data());
  } else {
    e.text_at = texts_.size();
    texts_ += text;
  }
}

}  // namespace rd
