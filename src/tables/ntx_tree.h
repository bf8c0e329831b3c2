// The B-tree of one open NTX file: key insert and remove with page splits, rotations and merges,
// and a cursor in key order, kept current while other stations change the same file.
//
// Shared use (the file opened in shared mode):
//   - every call takes the index read lock (reads) or update lock (insert/remove) and holds it to
//     its end: read = shared lock on 1 byte at 1,000,000,000; update = exclusive lock on the same
//     byte. With bit 0x20 in the signature: read = 1 byte at 4,294,901,759 + random 1..65,536,
//     update = the 65,537 bytes from 4,294,901,759. Locks wait until granted.
//   - after taking the lock, header bytes 0-11 are read; when the version counter or the root
//     differs from the cached one, every cached page is dropped and the cursor is found again by
//     its key and record number.
//   - an update writes its pages and then the header (version counter + 1) before the lock goes.
//   - a caller may hold the update lock across several calls (hold_update): the calls inside take
//     no lock of their own and, no other station being able to write meanwhile, trust the header
//     as this tree last read or wrote it. Each call still commits on its own (its own writes and
//     version counter step), so the file goes through the same states as with a lock per call.
// Exclusive use takes no locks and trusts its cache.
//
// One update changes the tree with a single page write in place, so that a failed write or a
// process killed between two writes leaves either the whole old tree or the whole new one. The
// topmost changed page (the lowest common ancestor of every changed page) is rewritten in place;
// every other changed page, and every page between it and the topmost one, is written to a new
// page, and the topmost page's new pointers name the new pages. Write order:
//   1. the header: version counter + 1 and, when pages are taken from the free list, the next
//      free page (the taken pages are then no longer listed before they are written);
//   2. the new pages (nothing points to them yet);
//   3. the topmost changed page, in place: from here on the tree is the new one;
//   4. the pages left behind (moved or emptied) as free-list links;
//   5. the header again naming them, when there are any.
// A failure up to 3 leaves the old tree (pages taken from the free list are lost to it); after
// 3 the change is made and a failure of 4 or 5 only loses the pages left behind.
// Duplicate keys: a new key goes after every equal key (as the other writers put it there);
// remove finds the exact (key, record) pair among equal keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "tables/lock_layout.h"
#include "tables/ntx_format.h"
#include "tables/ntx_page_cache.h"

namespace rd::tables::ntx {

enum class Fault { None, Read, Write, Corrupt, Lock };

class Tree {
 public:
  // REQUIRES: `file` outlives the tree. `shared`: take the index locks and re-check the header.
  Tree(platform::File& file, bool shared);
  ~Tree();

  // Reads and checks the header. False with fault() / error() set.
  bool open();
  const Header& header() const { return header_; }
  Fault fault() const { return fault_; }
  const std::string& error() const { return error_; }
  // Where in the file the fault lies (bytes from its start; 0 for the header).
  uint64_t error_offset() const { return error_offset_; }
  // The system's reason of a read, write or lock fault of the file (kNone when not known).
  const platform::FileError& file_error() const { return file_error_; }

  // REQUIRES: key.size() == key length (shorter keys are padded with blanks, longer ones cut).
  bool insert(std::string_view key, uint32_t record);
  // False when the pair is absent (no fault) or on a fault.
  bool remove(std::string_view key, uint32_t record);

  // Cursor moves; the record number now under the cursor, 0 at either end or on a fault.
  uint32_t first();
  uint32_t last();
  uint32_t next();
  uint32_t prev();
  // First key whose first value.size() bytes are >= value (value cut to the key length).
  uint32_t seek(std::string_view value, bool* exact);
  bool position(std::string_view key, uint32_t record);
  const std::string& cursor_key() const { return cur_key_; }

  // Takes the update lock (shared use) and keeps it until release_hold(), with the header checked
  // once. False with fault() set when the lock cannot be had; nothing is held then. Exclusive use
  // holds nothing and returns true. REQUIRES: nothing held already.
  bool hold_update();
  void release_hold();

 private:
  struct Step {
    uint32_t page;
    int idx;  // top: entry under the cursor; ancestors: the child descended into
  };
  class Access;  // lock + header check for one call

  // --- page access --------------------------------------------------------------------------
  Page* load(uint32_t offset);
  // Marks a loaded page changed at a tree depth (root 0).
  Page& touch(Page& page, int depth);
  Page* allocate();
  void release(uint32_t offset);
  // Moves every changed page below the topmost one to a new page (see the write order above).
  bool move_below_top();
  bool commit();
  void rollback();
  bool read_header_volatile();
  bool fail(Fault fault, const std::string& message, uint64_t at = 0);

  // --- cursor helpers (REQUIRE a held lock) -------------------------------------------------
  bool descend_edge(uint32_t offset, bool leftmost);
  bool lower_bound(std::string_view value);  // path at first key with prefix >= value
  bool pop_to_next();  // after the last entry of a subtree: climb to the next entry
  bool pop_to_prev();
  bool step_next();
  bool step_prev();
  bool relocate(bool* found);  // path at (cur_key_, cur_rec_) or at its lower bound
  const Entry* at_cursor();
  uint32_t settle(bool ok);  // records the cursor entry; 0 at the ends
  std::string fit(std::string_view key) const;
  void rebalance(std::vector<Step>& path);

  platform::File& file_;
  bool shared_;
  Header header_;
  uint64_t file_size_ = 0;
  PageCache cache_;
  IndexLock lock_;                // the index lock of the call in progress (shared use)
  std::unique_ptr<Access> hold_;  // the update lock held across calls, when held

  // Changes of the update in progress.
  bool updating_ = false;
  std::vector<uint32_t> update_pages_;  // every page the update loaded (ancestors included)
  std::vector<uint32_t> touched_;
  std::vector<uint32_t> created_;
  std::vector<uint32_t> freed_;
  std::vector<int> depth_of_touched_;
  std::vector<Step> update_path_;  // its way down (a member only to keep its capacity)

  // Cursor.
  std::vector<Step> path_;
  bool path_valid_ = false;
  bool on_entry_ = false;
  std::string cur_key_;
  uint32_t cur_rec_ = 0;

  Fault fault_ = Fault::None;
  std::string error_;
  uint64_t error_offset_ = 0;
  platform::FileError file_error_;
};

}  // namespace rd::tables::ntx
