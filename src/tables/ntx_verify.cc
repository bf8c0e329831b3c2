// The integrity walk of an NTX file (see ntx_verify.h). Iterative, with an explicit stack, so a
// deep or damaged tree cannot exhaust the call stack.
#include "tables/ntx_verify.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace rd::tables::ntx {

namespace {

class Walker {
 public:
  Walker(platform::File& file, size_t max_faults, const WalkVisit& visit, WalkReport* report)
      : file_(file), max_faults_(max_faults), visit_(visit), r_(*report) {}

  void run() {
    uint8_t bytes[kPageSize];
    int64_t size = file_.size();
    size_ = size < 0 ? 0 : static_cast<uint64_t>(size);
    if (file_.read_at(0, bytes, kPageSize) != static_cast<int64_t>(kPageSize)) {
      fault("header: shorter than a header page");
      return;
    }
    std::string why;
    if (!decode_header(bytes, &r_.header, &why)) {
      fault("header: " + why);
      return;
    }
    r_.header_ok = true;
    const Header& h = r_.header;
    if (size_ % kPageSize != 0) fault("file length " + std::to_string(size_) + " not whole pages");
    if (!page_offset_ok(h.root, size_)) {
      fault("header: root offset " + std::to_string(h.root) + " outside the file");
      return;
    }
    walk_tree();
    walk_free_list();
  }

 private:
  struct Frame {
    Page page;
    size_t next_child = 0;  // children 0..entries.size() (the last is `right`)
    int depth = 0;
  };

  void fault(const std::string& text) {
    if (r_.faults.size() < max_faults_) r_.faults.push_back(text);
  }

  bool read_page(uint32_t offset, int depth, Page* page) {
    if (!visited_.insert(offset).second) {
      fault("page " + std::to_string(offset) + ": reached twice (a cycle or a shared page)");
      return false;
    }
    if (!page_offset_ok(offset, size_)) {
      fault("child offset " + std::to_string(offset) + " outside the file");
      return false;
    }
    if (depth > kMaxDepth) {
      fault("page " + std::to_string(offset) + ": deeper than " + std::to_string(kMaxDepth));
      return false;
    }
    const uint8_t* bytes = page_bytes(offset);
    if (bytes == nullptr) {
      fault("page " + std::to_string(offset) + ": cannot be read");
      return false;
    }
    std::string why;
    if (!decode_page(bytes, offset, r_.header, size_, page, &why)) {
      fault(why);
      return false;
    }
    ++r_.pages;
    for (size_t i = 1; i < page->entries.size(); ++i) {
      if (compare_keys(page->entries[i - 1].key, page->entries[i].key) > 0) {
        ++r_.order_faults;
        fault("page " + std::to_string(offset) + ": keys " + std::to_string(i - 1) + " and " +
              std::to_string(i) + " out of order");
        break;
      }
    }
    if (depth > 0 && page->entries.empty()) {
      fault("page " + std::to_string(offset) + ": no keys below the root");
    }
    return true;
  }

  // The page at `offset` (inside the file), read with the pages after it in one block: trees are
  // mostly laid out in the order the walk visits them, so one read serves many pages. Null when
  // the page cannot be read. The bytes stay valid until the next call.
  const uint8_t* page_bytes(uint32_t offset) {
    if (offset < block_at_ || offset + uint64_t{kPageSize} > block_at_ + block_.size()) {
      block_at_ = offset;
      const uint64_t length = std::min<uint64_t>(kBlockSize, size_ - block_at_);
      block_.resize(length);
      const int64_t got = file_.read_at(block_at_, block_.data(), length);
      if (got != static_cast<int64_t>(length)) {
        block_.clear();
        uint8_t one[kPageSize];
        if (file_.read_at(offset, one, kPageSize) != static_cast<int64_t>(kPageSize)) {
          return nullptr;
        }
        block_at_ = offset;
        block_.assign(one, one + kPageSize);
      }
    }
    return block_.data() + (offset - block_at_);
  }

  // Hands on `e` after checking it against the entry emitted before it: `previous` when that one
  // is still at hand (the entry before it in the same leaf), else the last one kept.
  void emit(const Entry& e, const Entry* previous) {
    const std::string_view last_key = previous ? std::string_view(previous->key) : last_key_;
    if (emitted_ && compare_keys(last_key, e.key) > 0) {
      ++r_.order_faults;
      if (++order_faults_ <= 3) {
        fault("key of record " + std::to_string(e.record) + " out of order after record " +
              std::to_string(previous ? previous->record : last_record_));
      }
    }
    emitted_ = true;
    visit_(e.key, e.record);
  }

  // Keeps the entry emitted last for the check of the next one, once its page is to go.
  void keep(const Entry& e) {
    last_key_.assign(e.key);  // reuses the buffer: keys are all of one length
    last_record_ = e.record;
  }

  void walk_tree() {
    std::vector<Frame> stack;
    Frame root;
    if (!read_page(r_.header.root, 0, &root.page)) return;
    stack.push_back(std::move(root));
    int leaf_depth = -1;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.page.leaf()) {
        if (leaf_depth < 0) leaf_depth = f.depth;
        if (f.depth != leaf_depth) {
          fault("page " + std::to_string(f.page.offset) + ": leaf on level " +
                std::to_string(f.depth) + ", others on level " + std::to_string(leaf_depth));
        }
        const Entry* previous = nullptr;
        for (const Entry& e : f.page.entries) {
          emit(e, previous);
          previous = &e;
        }
        if (previous) keep(*previous);
        stack.pop_back();
        continue;
      }
      if (f.next_child > f.page.entries.size()) {
        stack.pop_back();
        continue;
      }
      size_t c = f.next_child++;
      // The entry before this child comes after the subtree of the previous child.
      if (c > 0) {
        emit(f.page.entries[c - 1], nullptr);
        keep(f.page.entries[c - 1]);
      }
      Frame child;
      child.depth = f.depth + 1;
      if (read_page(f.page.child(c), child.depth, &child.page)) stack.push_back(std::move(child));
    }
    r_.depth = leaf_depth + 1;
  }

  void walk_free_list() {
    uint32_t offset = r_.header.free_page;
    while (offset != 0) {
      if (!visited_.insert(offset).second) {
        fault("free page " + std::to_string(offset) + ": also in the tree or listed twice");
        return;
      }
      if (!page_offset_ok(offset, size_)) {
        fault("free page offset " + std::to_string(offset) + " outside the file");
        return;
      }
      const uint8_t* bytes = page_bytes(offset);
      if (bytes == nullptr) {
        fault("free page " + std::to_string(offset) + ": cannot be read");
        return;
      }
      ++r_.free_pages;
      uint16_t slot = get16(bytes + 2);
      if (slot + 4u > kPageSize) {
        fault("free page " + std::to_string(offset) + ": slot outside the page");
        return;
      }
      offset = get32(bytes + slot);
    }
  }

  platform::File& file_;
  size_t max_faults_;
  const WalkVisit& visit_;
  WalkReport& r_;
  bool emitted_ = false;
  std::string last_key_;  // the key emitted last, for the order check
  uint32_t last_record_ = 0;
  uint64_t size_ = 0;
  std::unordered_set<uint32_t> visited_;
  static constexpr uint64_t kBlockSize = 64 * kPageSize;
  std::vector<uint8_t> block_;  // file bytes from block_at_
  uint64_t block_at_ = 0;
  int order_faults_ = 0;
};

}  // namespace

WalkReport walk_index(platform::File& file, size_t max_faults) {
  WalkReport report;
  const WalkVisit collect = [&report](std::string_view key, uint32_t record) {
    report.entries.push_back(WalkEntry{std::string(key), record});
  };
  Walker(file, max_faults, collect, &report).run();
  return report;
}

WalkReport walk_index(platform::File& file, const WalkVisit& visit, size_t max_faults) {
  WalkReport report;
  Walker(file, max_faults, visit, &report).run();
  return report;
}

}  // namespace rd::tables::ntx
