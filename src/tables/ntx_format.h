// Byte layout of NTX index files: the header page, the tree pages and the lock positions, with the
// little-endian codec for both page kinds. Decoding checks every count and offset against the page
// and the file, so a damaged page gives a message and never a read outside the page or the file.
//
// Header page (page 0, 1024 bytes, little-endian):
//   OFFSET  SIZE  DESCRIPTION
//        0     2  signature: 0x0006 (0x0007 with a FOR condition); bit 0x20 = extended lock
//        positions 2     2  version counter, +1 at every header write (wraps at 65536) 4     4 file
//        offset of the root page 8     4  file offset of the first free page (0 = none)
//       12     2  item size = key length + 8
//       14     2  key length
//       16     2  key decimals (numeric keys)
//       18     2  maximum keys per page = 1022 / (key length + 10) - 1, lowered by one when odd
//                 and above 2
//       20     2  half of the maximum
//       22   256  key expression text, NUL-padded
//      278     1  unique flag
//      280     1  descending flag
//      282   256  FOR condition text, NUL-padded
//      538    12  tag name, NUL-padded
//      550     1  custom flag
//   all other bytes zero
//
// Tree page (1024 bytes, at a file offset that is a multiple of 1024):
//   OFFSET        SIZE            DESCRIPTION
//        0           2            key count n (0 <= n <= maximum)
//        2   2*(max+1)            offsets of the max+1 item slots inside the page; slot i holds the
//                                 i-th item in key order; the slots form a permutation of the items
//   2+2*(max+1)  (max+1)*item     the items; item = 4-byte child page offset (0 in a leaf),
//                                 4-byte record number, key (key length bytes)
// Item i (i < n) holds key i; its child holds the keys below key i. Item n holds only the child for
// the keys above the last key. Every key appears once in the whole tree; interior keys are real
// entries. A free page holds the next free page's offset in the child field of its first item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"

namespace rd::tables::ntx {

inline constexpr uint32_t kPageSize = 1024;
inline constexpr uint16_t kSignature = 0x0006;
inline constexpr uint16_t kSignatureFor = 0x0007;
inline constexpr uint16_t kExtendedLocks = 0x0020;
inline constexpr int kMaxKeyLength = 256;
inline constexpr size_t kExpressionSize = 256;
inline constexpr size_t kTagSize = 12;
// Deepest tree a file below 4 GiB can hold with at least two children per interior page, with
// room to spare; a walk deeper than this has met a cycle.
inline constexpr int kMaxDepth = 40;

// A page offset is sound in a file of `file_size` bytes when it lies past the header, on a page
// boundary, and the whole page lies inside the file. The end is reckoned in 64 bits, so an offset
// just below 4 GiB (0xFFFFFC00) does not wrap round to a small end and pass.
inline bool page_offset_ok(uint32_t offset, uint64_t file_size) {
  return offset >= kPageSize && offset % kPageSize == 0 &&
         static_cast<uint64_t>(offset) + kPageSize <= file_size;
}

// Header offsets.
inline constexpr size_t kOffSignature = 0;
inline constexpr size_t kOffVersion = 2;
inline constexpr size_t kOffRoot = 4;
inline constexpr size_t kOffFree = 8;
inline constexpr size_t kOffItemSize = 12;
inline constexpr size_t kOffKeyLength = 14;
inline constexpr size_t kOffDecimals = 16;
inline constexpr size_t kOffMaxKeys = 18;
inline constexpr size_t kOffHalf = 20;
inline constexpr size_t kOffExpression = 22;
inline constexpr size_t kOffUnique = 278;
inline constexpr size_t kOffDescending = 280;
inline constexpr size_t kOffForText = 282;
inline constexpr size_t kOffTag = 538;
inline constexpr size_t kOffCustom = 550;
// Bytes re-read after every lock: signature, version counter, root, free list.
inline constexpr size_t kVolatileHeaderSize = 12;

// Page and header fields are little-endian.
using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

// Maximum keys per page for a key length; 0 when the key is too long for a page.
int max_keys_for(int key_length);

struct Header {
  uint16_t signature = kSignature;
  uint16_t version = 0;
  uint32_t root = 0;
  uint32_t free_page = 0;
  uint16_t item_size = 0;
  uint16_t key_length = 0;
  uint16_t decimals = 0;
  uint16_t max_keys = 0;
  uint16_t half = 0;
  std::string expression;
  bool unique = false;
  bool descending = false;
  std::string for_text;
  std::string tag;
  bool custom = false;

  bool extended_locks() const { return (signature & kExtendedLocks) != 0; }
};

// A header for a new index of the given key length (the derived sizes filled in).
Header make_header(int key_length, int decimals, std::string_view expression);
void encode_header(const Header& header, uint8_t* page);
// Checks the signature and the derived sizes; false with `error` naming the fault.
bool decode_header(const uint8_t* page, Header* header, std::string* error);
// The 12 volatile bytes re-read after each lock.
void decode_volatile(const uint8_t* bytes, Header* header);

struct Entry {
  uint32_t child = 0;
  uint32_t record = 0;
  std::string key;
};

// One decoded tree page.
// Invariant: entries.size() <= maximum; `right` is the child after the last key (0 in a leaf);
// a leaf has every child 0, an interior page none.
struct Page {
  uint32_t offset = 0;
  std::vector<Entry> entries;
  uint32_t right = 0;
  bool leaf() const { return right == 0; }
  uint32_t child(size_t i) const { return i < entries.size() ? entries[i].child : right; }
};

// Decodes a page read at `offset` of a file of `file_size` bytes. Checks the key count, every
// slot offset (inside the item area, no two alike among the used ones), every child offset
// (page-aligned, past the header, inside the file) and that the page is wholly leaf or interior.
bool decode_page(const uint8_t* bytes, uint32_t offset, const Header& header, uint64_t file_size,
                 Page* page, std::string* error);
// Writes a page in the canonical slot layout (slot i names item i).
// REQUIRES: page.entries.size() <= header.max_keys, keys of header.key_length bytes.
void encode_page(const Page& page, const Header& header, uint8_t* bytes);
// A free-list page naming `next` as the next free page.
void encode_free_page(uint32_t next, const Header& header, uint8_t* bytes);

// Unsigned byte comparison of keys over the shorter length, then by length.
inline int compare_keys(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace rd::tables::ntx
