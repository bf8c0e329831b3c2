// Fuzz target: NTX files built from arbitrary bytes. The first byte picks the key length of a
// valid header whose root is the last whole page; the rest becomes the pages after it (and, with
// the second byte odd, also replaces the header's volatile part). Walking, cursor moves, seeks,
// inserts and removes must end without a crash or a read outside the file, and a damaged page must
// come back as a fault. A page the decoder accepts must hold what it promises (child pages inside
// the file).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/memory_file.h"
#include "tables/ntx_format.h"
#include "tables/ntx_tree.h"
#include "tables/ntx_verify.h"

namespace ntx = rd::tables::ntx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 6 * ntx::kPageSize) return 0;
  const int key_length = 1 + data[0] % 40;
  ntx::Header header = ntx::make_header(key_length, 0, "K");
  auto file_data = std::make_shared<rd::test::MemoryFileData>();
  std::string& bytes = file_data->bytes;
  bytes.assign(ntx::kPageSize, '\0');
  ntx::encode_header(header, reinterpret_cast<uint8_t*>(bytes.data()));
  bytes.append(reinterpret_cast<const char*>(data + 2), size - 2);
  // The root is the last whole page, as a bulk build leaves it.
  const size_t whole = bytes.size() / ntx::kPageSize;
  if (whole >= 2) header.root = static_cast<uint32_t>((whole - 1) * ntx::kPageSize);
  ntx::encode_header(header, reinterpret_cast<uint8_t*>(bytes.data()));
  if (data[1] & 1) {
    // The fuzzer's own root and free list, taken from the end of the input.
    if (size >= 10) std::memcpy(bytes.data() + 4, data + size - 8, 8);
  }

  for (uint32_t off = ntx::kPageSize; off + ntx::kPageSize <= bytes.size(); off += ntx::kPageSize) {
    ntx::Page page;
    std::string error;
    if (!ntx::decode_page(reinterpret_cast<const uint8_t*>(bytes.data()) + off, off, header,
                          bytes.size(), &page, &error)) {
      continue;
    }
    // What the decoder accepts is what the tree then reads without further checks: no more keys
    // than the maximum, and every child of an interior page (a leaf has none) a page of its own
    // lying wholly inside the file, reckoned without 32-bit wrap-round.
    if (page.entries.size() > header.max_keys) std::abort();
    for (size_t i = 0; i <= page.entries.size(); ++i) {
      const uint64_t child = page.child(i);
      if (page.leaf() != (child == 0)) std::abort();
      if (page.leaf()) continue;
      if (child < ntx::kPageSize || child % ntx::kPageSize != 0 || child == off ||
          child + ntx::kPageSize > bytes.size()) {
        std::abort();
      }
    }
  }
  rd::test::MemoryFile file(file_data);
  ntx::walk_index(file);

  ntx::Tree tree(file, (data[1] & 2) != 0);
  if (!tree.open()) return 0;
  int moves = 0;
  for (uint32_t r = tree.first(); r != 0 && moves < 5000; r = tree.next()) ++moves;
  for (uint32_t r = tree.last(); r != 0 && moves < 10000; r = tree.prev()) ++moves;
  bool exact = false;
  std::string key(reinterpret_cast<const char*>(data), std::min<size_t>(size, key_length));
  tree.seek(key, &exact);
  tree.insert(key, 7);
  tree.remove(key, 7);
  tree.position(key, 7);
  return 0;
}
