// B-tree operations on an NTX file: locking and header checks per call, the page cache, insert
// with splits, remove with rotations and merges, and the key-order cursor (design in ntx_tree.h).
#include "tables/ntx_tree.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace rd::tables::ntx {

namespace {

// Pages kept in memory before the cache is emptied at the start of a call.
constexpr size_t kCacheLimit = 4096;

// Compares the first value.size() bytes of a key with a value no longer than the key.
int compare_prefix(const std::string& key, std::string_view value) {
  size_t n = std::min(key.size(), value.size());
  int c = n ? std::memcmp(key.data(), value.data(), n) : 0;
  if (c != 0) return c;
  return key.size() < value.size() ? -1 : 0;
}

}  // namespace

// Takes the index lock of one call and brings the cache up to date with the header.
class Tree::Access {
 public:
  Access(Tree& tree, bool update) : t_(tree) {
    t_.fault_ = Fault::None;
    t_.error_.clear();
    t_.updating_ = update;
    t_.update_pages_.clear();
    if (t_.cache_.size() > kCacheLimit) {
      t_.cache_.clear();
      t_.path_valid_ = false;
    }
    if (!t_.shared_) {
      ok_ = true;
      return;
    }
    if (t_.hold_) {
      // The held update lock covers this call. The header is as this tree last read or wrote
      // it, unless a failed update left its length unknown.
      ok_ = t_.file_size_ != 0 || t_.read_header_volatile();
      return;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      bool extended = t_.header_.extended_locks();
      t_.lock_.set_positions(extended ? LockPositions::Extended : LockPositions::Normal);
      if (!(update ? t_.lock_.lock_update() : t_.lock_.lock_read())) {
        t_.fail(Fault::Lock, "index lock failed");
        return;
      }
      locked_ = true;
      if (!t_.read_header_volatile()) return;
      // Another writer may have switched the lock positions; lock again where it says.
      if (t_.header_.extended_locks() == extended) {
        ok_ = true;
        return;
      }
      t_.lock_.release();
      locked_ = false;
    }
    t_.fail(Fault::Lock, "lock positions keep changing");
  }
  ~Access() {
    if (locked_) t_.lock_.release();
  }
  bool ok() const { return ok_; }

 private:
  Tree& t_;
  bool ok_ = false;
  bool locked_ = false;
};

Tree::Tree(platform::File& file, bool shared)
    : file_(file), shared_(shared), lock_(file, LockPositions::Normal) {}

Tree::~Tree() = default;

bool Tree::hold_update() {
  if (!shared_) return true;
  auto access = std::make_unique<Access>(*this, true);
  if (!access->ok()) return false;
  hold_ = std::move(access);
  return true;
}

void Tree::release_hold() { hold_.reset(); }

bool Tree::fail(Fault fault, const std::string& message, uint64_t at) {
  if (fault_ == Fault::None) {
    fault_ = fault;
    error_ = message;
    error_offset_ = at;
    file_error_ = fault == Fault::Corrupt ? platform::FileError{} : file_.last_error();
  }
  return false;
}

bool Tree::open() {
  fault_ = Fault::None;
  error_.clear();
  uint8_t page[kPageSize];
  int64_t n = file_.read_at(0, page, kPageSize);
  if (n < 0) return fail(Fault::Read, "cannot read the header");
  if (n < static_cast<int64_t>(kPageSize))
    return fail(Fault::Corrupt, "shorter than a header page");
  std::string why;
  if (!decode_header(page, &header_, &why)) return fail(Fault::Corrupt, "header: " + why);
  file_size_ = static_cast<uint64_t>(std::max<int64_t>(file_.size(), 0));
  if (!page_offset_ok(header_.root, file_size_)) {
    return fail(Fault::Corrupt, "root offset " + std::to_string(header_.root) + " outside the file",
                kOffRoot);
  }
  return true;
}

bool Tree::read_header_volatile() {
  uint8_t bytes[kVolatileHeaderSize];
  int64_t n = file_.read_at(0, bytes, sizeof bytes);
  if (n != static_cast<int64_t>(sizeof bytes)) return fail(Fault::Read, "cannot read the header");
  // The file's length is learnt again only when another writer may have changed the file: while
  // the version counter and the root stay, the length is the one this tree last saw or made.
  if (get16(bytes + kOffVersion) != header_.version || get32(bytes + kOffRoot) != header_.root ||
      file_size_ == 0) {
    cache_.clear();
    path_valid_ = false;
    file_size_ = static_cast<uint64_t>(std::max<int64_t>(file_.size(), 0));
  }
  decode_volatile(bytes, &header_);
  if (!page_offset_ok(header_.root, file_size_)) {
    return fail(Fault::Corrupt, "root offset " + std::to_string(header_.root) + " outside the file",
                kOffRoot);
  }
  return true;
}

Page* Tree::load(uint32_t offset) {
  if (updating_) update_pages_.push_back(offset);
  if (Page* held = cache_.find(offset)) return held;
  if (!page_offset_ok(offset, file_size_)) {
    fail(Fault::Corrupt, "page offset " + std::to_string(offset) + " outside the file", offset);
    return nullptr;
  }
  uint8_t bytes[kPageSize];
  int64_t n = file_.read_at(offset, bytes, kPageSize);
  if (n != static_cast<int64_t>(kPageSize)) {
    fail(Fault::Read, "cannot read page " + std::to_string(offset));
    return nullptr;
  }
  Page page;
  std::string why;
  if (!decode_page(bytes, offset, header_, file_size_, &page, &why)) {
    fail(Fault::Corrupt, why, offset);
    return nullptr;
  }
  Page& held = cache_.get(offset);
  held = std::move(page);
  return &held;
}

Page& Tree::touch(Page& page, int depth) {
  if (std::find(touched_.begin(), touched_.end(), page.offset) == touched_.end()) {
    touched_.push_back(page.offset);
    depth_of_touched_.push_back(depth);
  }
  return page;
}

Page* Tree::allocate() {
  uint32_t offset = 0;
  if (header_.free_page != 0) {
    offset = header_.free_page;
    if (!page_offset_ok(offset, file_size_) ||
        std::find(created_.begin(), created_.end(), offset) != created_.end() ||
        cache_.find(offset) != nullptr) {
      fail(Fault::Corrupt, "free page " + std::to_string(offset) + " is not free", offset);
      return nullptr;
    }
    uint8_t bytes[kPageSize];
    if (file_.read_at(offset, bytes, kPageSize) != static_cast<int64_t>(kPageSize)) {
      fail(Fault::Read, "cannot read free page " + std::to_string(offset));
      return nullptr;
    }
    uint16_t slot = get16(bytes + 2);
    uint32_t next = slot + 4u <= kPageSize ? get32(bytes + slot) : 1;
    if (next != 0 && (!page_offset_ok(next, file_size_) || next == offset)) {
      fail(Fault::Corrupt, "free page " + std::to_string(offset) + " names a bad next page",
           offset);
      return nullptr;
    }
    header_.free_page = next;
  } else {
    // A fragment of a page at the end (an interrupted write of a new page) is written over.
    uint64_t end = file_size_ / kPageSize * kPageSize;
    if (end + kPageSize > 0xFFFFFC00ULL) {
      fail(Fault::Write, "index file full (4 GiB)");
      file_error_ = {};  // the format's limit, not the system's
      return nullptr;
    }
    offset = static_cast<uint32_t>(end);
    file_size_ = end + kPageSize;
  }
  created_.push_back(offset);
  Page& page = cache_.get(offset);
  page = Page();
  page.offset = offset;
  return &page;
}

void Tree::release(uint32_t offset) { freed_.push_back(offset); }

void Tree::rollback() {
  cache_.clear();
  path_valid_ = false;
  touched_.clear();
  depth_of_touched_.clear();
  created_.clear();
  freed_.clear();
  Fault keep = fault_;
  std::string why = error_;
  if (!shared_) {
    file_size_ = static_cast<uint64_t>(std::max<int64_t>(file_.size(), 0));
    read_header_volatile();
  } else {
    file_size_ = 0;  // pages taken at the end were not written: the next call asks the file
  }
  fault_ = keep;
  error_ = why;
}

bool Tree::move_below_top() {
  // Most updates change one page (a key added to or taken from a leaf): nothing moves.
  if (touched_.size() <= 1) return true;
  auto is_in = [](const std::vector<uint32_t>& v, uint32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  };
  std::vector<uint32_t> changed;
  for (uint32_t offset : touched_) {
    if (!is_in(created_, offset) && !is_in(freed_, offset)) changed.push_back(offset);
  }
  if (changed.size() <= 1) return true;
  // The parent of every page the update loaded or made, as those pages now say. Every ancestor
  // of a changed page was loaded on the way down, so the ways up need no other page (and the
  // cost stays with the depth of the tree, not with the pages held in memory).
  std::unordered_map<uint32_t, uint32_t> parent;
  for (const std::vector<uint32_t>* pages : {&update_pages_, &created_}) {
    for (uint32_t offset : *pages) {
      const Page* page = cache_.find(offset);
      if (!page || page->leaf() || is_in(freed_, offset)) continue;
      for (size_t i = 0; i <= page->entries.size(); ++i) parent[page->child(i)] = offset;
    }
  }
  // Each changed page's way up to the root.
  std::vector<std::vector<uint32_t>> ways;
  for (uint32_t offset : changed) {
    std::vector<uint32_t> way{offset};
    while (offset != header_.root) {
      auto it = parent.find(offset);
      if (it == parent.end() || way.size() > static_cast<size_t>(kMaxDepth)) {
        return fail(Fault::Corrupt, "page " + std::to_string(offset) + ": no way to the root",
                    offset);
      }
      offset = it->second;
      way.push_back(offset);
    }
    ways.push_back(std::move(way));
  }
  // The topmost changed page: the first page of one way that lies on every way.
  uint32_t top = header_.root;
  for (uint32_t offset : ways.front()) {
    bool on_all = true;
    for (const auto& way : ways) on_all = on_all && is_in(way, offset);
    if (on_all) {
      top = offset;
      break;
    }
  }
  std::unordered_map<uint32_t, uint32_t> moved;  // old offset -> new offset
  for (const auto& way : ways) {
    for (uint32_t offset : way) {
      if (offset == top) break;
      if (is_in(created_, offset) || moved.count(offset) != 0) continue;
      Page copy = *cache_.find(offset);
      Page* fresh = allocate();
      if (!fresh) return false;
      copy.offset = fresh->offset;
      *fresh = std::move(copy);
      moved[offset] = fresh->offset;
      freed_.push_back(offset);
    }
  }
  // Pointers to moved pages: in the new pages and in the topmost page.
  touch(*cache_.find(top), 0);
  std::vector<uint32_t> pointing = created_;
  pointing.push_back(top);
  for (uint32_t offset : pointing) {
    Page& page = *cache_.find(offset);
    for (Entry& e : page.entries) {
      auto it = moved.find(e.child);
      if (it != moved.end()) e.child = it->second;
    }
    auto it = moved.find(page.right);
    if (it != moved.end()) page.right = it->second;
  }
  return true;
}

bool Tree::commit() {
  if (!move_below_top()) {
    rollback();
    return false;
  }
  uint8_t bytes[kPageSize];
  const uint16_t version = static_cast<uint16_t>(header_.version + 1);
  auto write_header = [&]() {
    uint8_t h[kVolatileHeaderSize];
    put16(h + kOffSignature, header_.signature);
    put16(h + kOffVersion, version);
    put32(h + kOffRoot, header_.root);
    put32(h + kOffFree, header_.free_page);
    return file_.write_at(0, h, sizeof h);
  };
  auto write_page = [&](uint32_t offset) {
    encode_page(*cache_.find(offset), header_, bytes);
    return file_.write_at(offset, bytes, kPageSize);
  };
  auto is_in = [](const std::vector<uint32_t>& v, uint32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  };
  // 1. The version counter, and the free list without the pages this update reuses.
  bool ok = write_header();
  // 2. New pages.
  for (uint32_t offset : created_) {
    if (ok && !is_in(freed_, offset)) ok = write_page(offset);
  }
  // 3. The topmost changed page (the only one left to write in place).
  for (uint32_t offset : touched_) {
    if (ok && !is_in(created_, offset) && !is_in(freed_, offset)) ok = write_page(offset);
  }
  if (!ok) {
    fail(Fault::Write, "cannot write the index");
    rollback();
    return false;
  }
  header_.version = version;
  // 4. Pages left behind onto the free list; 5. the header naming them.
  for (uint32_t offset : freed_) {
    encode_free_page(header_.free_page, header_, bytes);
    if (ok) ok = file_.write_at(offset, bytes, kPageSize);
    if (ok) header_.free_page = offset;
    cache_.erase(offset);
  }
  if (ok && !freed_.empty()) ok = write_header();
  touched_.clear();
  depth_of_touched_.clear();
  created_.clear();
  freed_.clear();
  if (!ok) {
    // The change is in the tree; only the pages left behind are lost to the free list.
    fail(Fault::Write, "cannot write the free list of the index");
    if (!shared_) {
      file_size_ = static_cast<uint64_t>(std::max<int64_t>(file_.size(), 0));
      read_header_volatile();
    }
  }
  return true;
}

std::string Tree::fit(std::string_view key) const {
  std::string k(key.substr(0, header_.key_length));
  k.resize(header_.key_length, ' ');
  return k;
}

// --- insert ------------------------------------------------------------------------------------

bool Tree::insert(std::string_view key_in, uint32_t record) {
  Access access(*this, true);
  if (!access.ok()) return false;
  path_valid_ = false;
  const std::string key = fit(key_in);
  std::vector<Step>& path = update_path_;
  path.clear();
  uint32_t offset = header_.root;
  for (;;) {
    if (path.size() >= static_cast<size_t>(kMaxDepth)) {
      return fail(Fault::Corrupt, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    Page* page = load(offset);
    if (!page) return false;
    // After every equal key.
    auto it = std::upper_bound(page->entries.begin(), page->entries.end(), key,
                               [](const std::string& k, const Entry& e) { return k < e.key; });
    int i = static_cast<int>(it - page->entries.begin());
    path.push_back({offset, i});
    if (page->leaf()) break;
    offset = page->child(i);
  }
  const int leaf_level = static_cast<int>(path.size()) - 1;
  Page& leaf = touch(*load(path.back().page), leaf_level);
  leaf.entries.insert(leaf.entries.begin() + path.back().idx, Entry{0, record, key});

  const size_t max = header_.max_keys;
  const size_t half = std::min<size_t>(header_.half, max / 2);
  for (int level = leaf_level; level >= 0; --level) {
    Page& x = *load(path[level].page);
    if (x.entries.size() <= max) break;
    Entry median = x.entries[half];
    if (level == 0) {
      // The root stays where it is: its halves move to two new pages.
      Page* a = allocate();
      Page* b = a ? allocate() : nullptr;
      if (!b) {
        rollback();
        return false;
      }
      a->entries.assign(x.entries.begin(), x.entries.begin() + half);
      a->right = median.child;
      b->entries.assign(x.entries.begin() + half + 1, x.entries.end());
      b->right = x.right;
      x.entries.assign(1, Entry{a->offset, median.record, median.key});
      x.right = b->offset;
    } else {
      Page* n = allocate();
      if (!n) {
        rollback();
        return false;
      }
      n->entries.assign(x.entries.begin() + half + 1, x.entries.end());
      n->right = x.right;
      x.entries.resize(half);
      x.right = median.child;
      Page& parent = touch(*load(path[level - 1].page), level - 1);
      size_t j = static_cast<size_t>(path[level - 1].idx);
      if (j < parent.entries.size()) {
        parent.entries[j].child = n->offset;
      } else {
        parent.right = n->offset;
      }
      parent.entries.insert(parent.entries.begin() + j, Entry{x.offset, median.record, median.key});
    }
  }
  return commit();
}

// --- remove ------------------------------------------------------------------------------------

bool Tree::remove(std::string_view key_in, uint32_t record) {
  Access access(*this, true);
  if (!access.ok()) return false;
  const std::string key = fit(key_in);
  path_valid_ = false;
  bool found = false;
  if (lower_bound(key)) {
    for (;;) {
      const Entry* e = at_cursor();
      if (!e || e->key != key) break;
      if (e->record == record) {
        found = true;
        break;
      }
      if (!step_next()) break;
    }
  }
  if (!found) return false;
  std::vector<Step>& path = update_path_;
  path = path_;
  path_valid_ = false;
  const int level = static_cast<int>(path.size()) - 1;
  Page& page = touch(*load(path.back().page), level);
  const size_t i = static_cast<size_t>(path.back().idx);
  if (page.leaf()) {
    page.entries.erase(page.entries.begin() + i);
  } else {
    // An interior entry takes its predecessor, the last key of the subtree to its left.
    uint32_t offset = page.child(i);
    for (;;) {
      if (path.size() >= static_cast<size_t>(kMaxDepth)) {
        rollback();
        return fail(Fault::Corrupt, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
      }
      Page* p = load(offset);
      if (!p) {
        rollback();
        return false;
      }
      if (p->leaf()) {
        if (p->entries.empty()) {
          rollback();
          return fail(Fault::Corrupt, "page " + std::to_string(offset) + ": empty leaf", offset);
        }
        path.push_back({offset, static_cast<int>(p->entries.size()) - 1});
        break;
      }
      path.push_back({offset, static_cast<int>(p->entries.size())});
      offset = p->right;
    }
    Page& leaf = *load(path.back().page);
    page.entries[i].record = leaf.entries.back().record;
    page.entries[i].key = leaf.entries.back().key;
    touch(leaf, static_cast<int>(path.size()) - 1);
    leaf.entries.pop_back();
  }
  rebalance(path);
  if (fault_ != Fault::None) {
    rollback();
    return false;
  }
  return commit();
}

void Tree::rebalance(std::vector<Step>& path) {
  const size_t half = std::min<size_t>(header_.half, header_.max_keys / 2);
  for (int level = static_cast<int>(path.size()) - 1; level > 0; --level) {
    Page& u = *load(path[level].page);
    if (u.entries.size() >= half) break;
    Page& parent = *load(path[level - 1].page);
    const size_t j = static_cast<size_t>(path[level - 1].idx);
    Page* ls = j > 0 ? load(parent.child(j - 1)) : nullptr;
    if (j > 0 && !ls) return;
    Page* rs = j < parent.entries.size() ? load(parent.child(j + 1)) : nullptr;
    if (j < parent.entries.size() && !rs) return;
    if (ls && ls->entries.size() > half) {
      // Rotate right: the separator comes down to u, the left sibling's last key goes up.
      touch(u, level);
      touch(parent, level - 1);
      touch(*ls, level);
      Entry& sep = parent.entries[j - 1];
      u.entries.insert(u.entries.begin(), Entry{ls->right, sep.record, sep.key});
      sep.record = ls->entries.back().record;
      sep.key = ls->entries.back().key;
      ls->right = ls->entries.back().child;
      ls->entries.pop_back();
      break;
    }
    if (rs && rs->entries.size() > half) {
      // Rotate left: the separator comes down to u, the right sibling's first key goes up.
      touch(u, level);
      touch(parent, level - 1);
      touch(*rs, level);
      Entry& sep = parent.entries[j];
      u.entries.push_back(Entry{u.right, sep.record, sep.key});
      u.right = rs->entries.front().child;
      sep.record = rs->entries.front().record;
      sep.key = rs->entries.front().key;
      rs->entries.erase(rs->entries.begin());
      break;
    }
    Page* left = ls ? ls : &u;
    Page* right = ls ? &u : rs;
    if (!right) break;  // an only child (possible only in a foreign tree): leave it
    const size_t s = ls ? j - 1 : j;
    touch(*left, level);
    touch(parent, level - 1);
    Entry& sep = parent.entries[s];
    left->entries.push_back(Entry{left->right, sep.record, sep.key});
    left->entries.insert(left->entries.end(), right->entries.begin(), right->entries.end());
    left->right = right->right;
    const uint32_t left_offset = left->offset;
    parent.entries.erase(parent.entries.begin() + s);
    if (s < parent.entries.size()) {
      parent.entries[s].child = left_offset;
    } else {
      parent.right = left_offset;
    }
    release(right->offset);
  }
  // A root left without keys takes over its only child (the root keeps its offset).
  Page& root = *load(path[0].page);
  if (root.entries.empty() && !root.leaf()) {
    Page* child = load(root.right);
    if (!child) return;
    touch(root, 0);
    root.entries = child->entries;
    root.right = child->right;
    release(child->offset);
  }
}

// --- cursor ------------------------------------------------------------------------------------

const Entry* Tree::at_cursor() {
  if (path_.empty()) return nullptr;
  Page* page = load(path_.back().page);
  if (!page) return nullptr;
  size_t i = static_cast<size_t>(path_.back().idx);
  return i < page->entries.size() ? &page->entries[i] : nullptr;
}

uint32_t Tree::settle(bool ok) {
  const Entry* e = ok && fault_ == Fault::None ? at_cursor() : nullptr;
  if (!e) {
    on_entry_ = false;
    path_valid_ = false;
    return 0;
  }
  cur_key_ = e->key;
  cur_rec_ = e->record;
  on_entry_ = true;
  path_valid_ = true;
  return cur_rec_;
}

bool Tree::descend_edge(uint32_t offset, bool leftmost) {
  for (;;) {
    if (path_.size() >= static_cast<size_t>(kMaxDepth)) {
      return fail(Fault::Corrupt, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    Page* page = load(offset);
    if (!page) return false;
    int count = static_cast<int>(page->entries.size());
    if (page->leaf()) {
      if (count == 0) {
        if (!path_.empty())
          fail(Fault::Corrupt, "page " + std::to_string(offset) + ": empty leaf", offset);
        return false;
      }
      path_.push_back({offset, leftmost ? 0 : count - 1});
      return true;
    }
    path_.push_back({offset, leftmost ? 0 : count});
    offset = page->child(leftmost ? 0 : count);
  }
}

bool Tree::lower_bound(std::string_view value) {
  path_.clear();
  uint32_t offset = header_.root;
  for (;;) {
    if (path_.size() >= static_cast<size_t>(kMaxDepth)) {
      return fail(Fault::Corrupt, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    Page* page = load(offset);
    if (!page) return false;
    auto it = std::partition_point(page->entries.begin(), page->entries.end(), [&](const Entry& e) {
      return compare_prefix(e.key, value) < 0;
    });
    int i = static_cast<int>(it - page->entries.begin());
    path_.push_back({offset, i});
    if (page->leaf()) {
      if (i < static_cast<int>(page->entries.size())) return true;
      return pop_to_next();
    }
    offset = page->child(i);
  }
}

bool Tree::pop_to_next() {
  for (;;) {
    path_.pop_back();
    if (path_.empty()) return false;
    Page* page = load(path_.back().page);
    if (!page) return false;
    if (path_.back().idx < static_cast<int>(page->entries.size())) return true;
  }
}

bool Tree::pop_to_prev() {
  for (;;) {
    path_.pop_back();
    if (path_.empty()) return false;
    if (path_.back().idx > 0) {
      --path_.back().idx;
      return true;
    }
  }
}

bool Tree::step_next() {
  if (path_.empty()) return false;
  Page* page = load(path_.back().page);
  if (!page) return false;
  int next = ++path_.back().idx;
  if (!page->leaf()) return descend_edge(page->child(next), true);
  if (next < static_cast<int>(page->entries.size())) return true;
  return pop_to_next();
}

bool Tree::step_prev() {
  if (path_.empty()) return false;
  Page* page = load(path_.back().page);
  if (!page) return false;
  if (!page->leaf()) return descend_edge(page->child(path_.back().idx), false);
  if (path_.back().idx > 0) {
    --path_.back().idx;
    return true;
  }
  return pop_to_prev();
}

bool Tree::relocate(bool* found) {
  *found = false;
  if (!lower_bound(cur_key_)) return false;
  std::vector<Step> start = path_;
  for (;;) {
    const Entry* e = at_cursor();
    if (!e || e->key != cur_key_) break;
    if (e->record == cur_rec_) {
      *found = true;
      return true;
    }
    if (!step_next()) break;
  }
  if (fault_ != Fault::None) return false;
  path_ = start;
  return true;
}

uint32_t Tree::first() {
  Access access(*this, false);
  if (!access.ok()) return settle(false);
  path_.clear();
  return settle(descend_edge(header_.root, true));
}

uint32_t Tree::last() {
  Access access(*this, false);
  if (!access.ok()) return settle(false);
  path_.clear();
  return settle(descend_edge(header_.root, false));
}

uint32_t Tree::next() {
  Access access(*this, false);
  if (!access.ok() || !on_entry_) return settle(false);
  if (!path_valid_) {
    bool found = false;
    bool ok = relocate(&found);
    if (!found) return settle(ok);  // the entry went away: its successor
  }
  return settle(step_next());
}

uint32_t Tree::prev() {
  Access access(*this, false);
  if (!access.ok() || !on_entry_) return settle(false);
  if (!path_valid_) {
    bool found = false;
    bool ok = relocate(&found);
    if (fault_ != Fault::None) return settle(false);
    if (!found && !ok) {  // the entry went away and nothing follows: the last entry
      path_.clear();
      return settle(descend_edge(header_.root, false));
    }
  }
  return settle(step_prev());
}

uint32_t Tree::seek(std::string_view value, bool* exact) {
  Access access(*this, false);
  std::string_view v = value.substr(0, header_.key_length);
  uint32_t record = access.ok() ? settle(lower_bound(v)) : settle(false);
  if (exact) *exact = record != 0 && compare_prefix(cur_key_, v) == 0;
  return record;
}

bool Tree::position(std::string_view key, uint32_t record) {
  Access access(*this, false);
  if (!access.ok()) return settle(false) != 0;
  cur_key_ = fit(key);
  cur_rec_ = record;
  bool found = false;
  bool ok = relocate(&found);
  settle(ok);
  return found;
}

}  // namespace rd::tables::ntx
