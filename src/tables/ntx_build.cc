// Sorting keys and writing a whole NTX tree in one pass (see ntx_build.h).
//
// Shape: with n keys and m keys per page at most, the leaves are L0 = ceil((n + 1) / (m + 1))
// pages (L0 - 1 keys go up as separators), the level above has L1 = ceil(L0 / (m + 1)) pages,
// and so on up to one root. Each level's children (or, for leaves, keys) are spread evenly over
// its pages, so every page but the root holds at least half the maximum. Pages are emitted in
// key order by a recursive walk: a page is finished after all its children, so children always
// lie at lower offsets than their parent and the root is the last page of the file.
#include "tables/ntx_build.h"

#include <algorithm>
#include <cstring>

namespace rd::tables::ntx {

void KeySorter::add(std::string_view key, uint32_t record) {
  size_t at = data_.size();
  data_.resize(at + stride(), ' ');
  std::memcpy(data_.data() + at, key.data(), std::min<size_t>(key.size(), key_length_));
  char* r = data_.data() + at + key_length_;
  r[0] = static_cast<char>(record >> 24);
  r[1] = static_cast<char>(record >> 16);
  r[2] = static_cast<char>(record >> 8);
  r[3] = static_cast<char>(record);
}

uint32_t KeySorter::record(size_t i) const {
  const auto* r =
      reinterpret_cast<const uint8_t*>(data_.data() + order_[i] * stride() + key_length_);
  return (uint32_t{r[0]} << 24) | (uint32_t{r[1]} << 16) | (uint32_t{r[2]} << 8) | r[3];
}

void KeySorter::sort() {
  const size_t n = size();
  const size_t s = stride();
  // Sort on the first eight bytes as one number; only ties compare the rest.
  struct Item {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Item> items(n);
  const size_t head = std::min<size_t>(8, s);
  for (size_t i = 0; i < n; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(data_.data() + i * s);
    uint64_t v = 0;
    for (size_t b = 0; b < 8; ++b) v = (v << 8) | (b < head ? p[b] : 0);
    items[i] = {v, static_cast<uint32_t>(i)};
  }
  const char* base = data_.data();
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (s <= 8) return false;
    return std::memcmp(base + a.index * s + 8, base + b.index * s + 8, s - 8) < 0;
  });
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) order_[i] = items[i].index;
}

namespace {

class TreeWriter {
 public:
  TreeWriter(platform::File& file, const Header& header, const KeySorter& keys)
      : file_(file), header_(header), keys_(keys) {}

  bool run(uint32_t* root) {
    const uint64_t n = keys_.size();
    const uint64_t fan = header_.max_keys + 1ULL;
    // Pages per level, leaves first.
    levels_.push_back((n + 1 + fan - 1) / fan);
    while (levels_.back() > 1) levels_.push_back((levels_.back() + fan - 1) / fan);
    // Items each level spreads over its pages: keys for the leaves, children above.
    for (size_t k = 0; k < levels_.size(); ++k) {
      uint64_t items = k == 0 ? n - (levels_[0] - 1) : levels_[k - 1];
      spread_.push_back(items);
      next_.push_back(0);
    }
    next_offset_ = kPageSize;
    uint32_t r = emit(static_cast<int>(levels_.size()) - 1);
    if (!ok_ || !flush()) return false;
    *root = r;
    return true;
  }
  uint64_t end() const { return next_offset_; }

 private:
  // Items of page j at level k when `items` are spread evenly over `pages`.
  static uint64_t share(uint64_t items, uint64_t pages, uint64_t j) {
    return items / pages + (j < items % pages ? 1 : 0);
  }

  uint32_t emit(int level) {
    Page page;
    uint64_t j = next_[level]++;
    uint64_t count = share(spread_[level], levels_[level], j);
    if (level == 0) {
      page.entries.reserve(count);
      for (uint64_t i = 0; i < count; ++i) take(&page, 0);
    } else {
      page.entries.reserve(count);
      for (uint64_t c = 0; c < count; ++c) {
        uint32_t child = emit(level - 1);
        if (c + 1 < count) {
          take(&page, child);
        } else {
          page.right = child;
        }
      }
    }
    return put(page);
  }

  void take(Page* page, uint32_t child) {
    Entry e;
    e.child = child;
    e.record = keys_.record(pos_);
    e.key.assign(keys_.key(pos_));
    ++pos_;
    page->entries.push_back(std::move(e));
  }

  uint32_t put(const Page& page) {
    uint32_t offset = static_cast<uint32_t>(next_offset_);
    next_offset_ += kPageSize;
    size_t at = buffer_.size();
    buffer_.resize(at + kPageSize);
    encode_page(page, header_, buffer_.data() + at);
    if (buffer_.size() >= kFlushBytes) ok_ = ok_ && flush();
    return offset;
  }

  bool flush() {
    if (buffer_.empty()) return true;
    bool ok = file_.write_at(written_, buffer_.data(), buffer_.size());
    written_ += buffer_.size();
    buffer_.clear();
    return ok;
  }

  static constexpr size_t kFlushBytes = 1 << 20;
  platform::File& file_;
  const Header& header_;
  const KeySorter& keys_;
  std::vector<uint64_t> levels_, spread_, next_;
  uint64_t next_offset_ = 0;
  uint64_t written_ = kPageSize;
  size_t pos_ = 0;
  std::vector<uint8_t> buffer_;
  bool ok_ = true;
};

}  // namespace

bool write_index(platform::File& file, Header header, const KeySorter& keys, std::string* error) {
  int max = max_keys_for(header.key_length);
  if (max == 0) {
    *error = "key length " + std::to_string(header.key_length) + " too long for an index page";
    return false;
  }
  uint64_t pages = 2 + keys.size() / (max / 2 + 1) * 2;
  if (pages * kPageSize > 0xFFFFFC00ULL) {
    *error = "too many keys for one index file";
    return false;
  }
  header.item_size = static_cast<uint16_t>(header.key_length + 8);
  header.max_keys = static_cast<uint16_t>(max);
  header.half = static_cast<uint16_t>(max / 2);
  header.free_page = 0;
  TreeWriter writer(file, header, keys);
  uint32_t root = 0;
  if (!writer.run(&root)) {
    *error = "cannot write the index pages";
    return false;
  }
  header.root = root;
  ++header.version;
  uint8_t page[kPageSize];
  encode_header(header, page);
  if (!file.write_at(0, page, kPageSize) || !file.truncate(writer.end())) {
    *error = "cannot write the index header";
    return false;
  }
  return true;
}

}  // namespace rd::tables::ntx
