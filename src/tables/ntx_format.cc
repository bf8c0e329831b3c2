// Encoding and checked decoding of NTX header and tree pages (layout in ntx_format.h).
#include "tables/ntx_format.h"

#include <bitset>
#include <cstring>

namespace rd::tables::ntx {

namespace {

// Stops at the first NUL or at the field's end, so a field filled to its last byte is read whole
// and nothing beyond it is touched.
std::string text_field(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

void put_text(uint8_t* p, size_t size, std::string_view text) {
  // Text is cut to size - 1 bytes and no terminator is written here; the NUL comes from the page
  // having been zeroed first, as encode_header does.
  size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(p, text.data(), n);
}

// Skips the key count and max_keys + 1 slots; with 50 keys at most, items begin at 2 + 2 * 51 =
// 104.
size_t items_start(const Header& h) { return 2 + 2 * (static_cast<size_t>(h.max_keys) + 1); }

}  // namespace

int max_keys_for(int key_length) {
  if (key_length <= 0 || key_length > kMaxKeyLength) return 0;
  // A key costs its own bytes, 8 for child and record, and 2 for its slot; one share is held back
  // for the item that carries only the last child. Length 10 gives 1022 / 20 - 1 = 50; length 20
  // gives 33, lowered to 32 below.
  int max = 1022 / (key_length + 10) - 1;
  if (max % 2 == 1 && max > 2) --max;
  return max < 2 ? 0 : max;
}

Header make_header(int key_length, int decimals, std::string_view expression) {
  Header h;
  h.key_length = static_cast<uint16_t>(key_length);
  h.item_size = static_cast<uint16_t>(key_length + 8);
  h.decimals = static_cast<uint16_t>(decimals);
  h.max_keys = static_cast<uint16_t>(max_keys_for(key_length));
  h.half = static_cast<uint16_t>(h.max_keys / 2);
  h.expression = std::string(expression.substr(0, kExpressionSize - 1));
  // A placeholder for the first page after the header; write_index replaces it with the root it
  // really wrote.
  h.root = kPageSize;
  return h;
}

void encode_header(const Header& h, uint8_t* p) {
  std::memset(p, 0, kPageSize);
  put16(p + kOffSignature, h.signature);
  put16(p + kOffVersion, h.version);
  put32(p + kOffRoot, h.root);
  put32(p + kOffFree, h.free_page);
  put16(p + kOffItemSize, h.item_size);
  put16(p + kOffKeyLength, h.key_length);
  put16(p + kOffDecimals, h.decimals);
  put16(p + kOffMaxKeys, h.max_keys);
  put16(p + kOffHalf, h.half);
  put_text(p + kOffExpression, kExpressionSize, h.expression);
  p[kOffUnique] = h.unique ? 1 : 0;
  p[kOffDescending] = h.descending ? 1 : 0;
  put_text(p + kOffForText, kExpressionSize, h.for_text);
  put_text(p + kOffTag, kTagSize, h.tag);
  p[kOffCustom] = h.custom ? 1 : 0;
}

// Reads only the first kVolatileHeaderSize bytes and leaves the other fields of h as they were.
void decode_volatile(const uint8_t* p, Header* h) {
  h->signature = get16(p + kOffSignature);
  h->version = get16(p + kOffVersion);
  h->root = get32(p + kOffRoot);
  h->free_page = get32(p + kOffFree);
}

bool decode_header(const uint8_t* p, Header* h, std::string* error) {
  // Fields are stored before they are checked, so after a false return h holds unverified values.
  decode_volatile(p, h);
  h->item_size = get16(p + kOffItemSize);
  h->key_length = get16(p + kOffKeyLength);
  h->decimals = get16(p + kOffDecimals);
  h->max_keys = get16(p + kOffMaxKeys);
  h->half = get16(p + kOffHalf);
  h->expression = text_field(p + kOffExpression, kExpressionSize);
  h->unique = p[kOffUnique] != 0;
  h->descending = p[kOffDescending] != 0;
  h->for_text = text_field(p + kOffForText, kExpressionSize);
  h->tag = text_field(p + kOffTag, kTagSize);
  h->custom = p[kOffCustom] != 0;

  // Masks the lock bit, so 0x26 and 0x27 are accepted like 0x06 and 0x07.
  uint16_t base = h->signature & ~kExtendedLocks;
  if (base != kSignature && base != kSignatureFor) {
    *error = "bad signature " + std::to_string(h->signature);
    return false;
  }
  if (h->key_length == 0 || h->key_length > kMaxKeyLength) {
    *error = "bad key length " + std::to_string(h->key_length);
    return false;
  }
  if (h->item_size != h->key_length + 8) {
    *error = "item size " + std::to_string(h->item_size) + " does not match key length " +
             std::to_string(h->key_length);
    return false;
  }
  // Other writers may round the maximum differently; accept any that fits in a page.
  size_t need = 2 + (static_cast<size_t>(h->max_keys) + 1) * (2 + h->item_size);
  // For key length 10, 50 keys need 2 + 51 * 20 = 1022 bytes and pass, while 51 need 1042 and
  // fail. decode_page and encode_page rely on this bound to stay inside the page.
  if (h->max_keys < 2 || need > kPageSize) {
    *error = "bad maximum keys per page " + std::to_string(h->max_keys);
    return false;
  }
  // An implausible half is replaced, not rejected; max_keys is at least 2 here, so the result is
  // never 0.
  if (h->half == 0 || h->half > h->max_keys) h->half = h->max_keys / 2;
  if (h->expression.empty()) {
    *error = "no key expression";
    return false;
  }
  return true;
}

bool decode_page(const uint8_t* p, uint32_t offset, const Header& h, uint64_t file_size, Page* page,
                 std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = "page " + std::to_string(offset) + ": " + what;
    return false;
  };
  page->offset = offset;
  page->entries.clear();
  page->right = 0;
  uint16_t count = get16(p);
  // Must precede the loop, which reads count + 1 slots and would otherwise run beyond the slot
  // table.
  if (count > h.max_keys) {
    return fail("key count " + std::to_string(count) + " above maximum " +
                std::to_string(h.max_keys));
  }
  const size_t start = items_start(h);
  // Slots in use must each name a distinct item position inside the page.
  std::bitset<kPageSize> used;
  page->entries.reserve(count);
  bool any_child = false, any_leaf = false;
  // Runs one past the keys because the last used slot names the item holding the right child; even
  // an empty page has that one.
  for (size_t i = 0; i <= count; ++i) {
    uint16_t slot = get16(p + 2 + 2 * i);
    if (slot < start || slot + static_cast<size_t>(h.item_size) > kPageSize) {
      return fail("slot " + std::to_string(i) + " offset " + std::to_string(slot) +
                  " outside the item area");
    }
    // The range check above keeps slot below kPageSize, as the bitset requires.
    if (used.test(slot)) return fail("slot " + std::to_string(i) + " shares an item with another");
    used.set(slot);
    uint32_t child = get32(p + slot);
    if (child != 0) {
      if (!page_offset_ok(child, file_size)) {
        return fail("child offset " + std::to_string(child) + " outside the file");
      }
      if (child == offset) return fail("page names itself as a child");
      any_child = true;
    } else {
      any_leaf = true;
    }
    if (i < count) {
      // Entries come in slot order, so each is made in place with its key at once.
      page->entries.push_back(
          Entry{child, get32(p + slot + 4),
                std::string(reinterpret_cast<const char*>(p + slot + 8), h.key_length)});
    } else {
      page->right = child;
    }
  }
  // Page::leaf() looks at right alone, which is enough only because mixed pages are refused here.
  if (any_child && any_leaf) return fail("mixes leaf and interior items");
  return true;
}

void encode_page(const Page& page, const Header& h, uint8_t* p) {
  std::memset(p, 0, kPageSize);
  const size_t start = items_start(h);
  put16(p, static_cast<uint32_t>(page.entries.size()));
  // Every slot is filled, including those beyond the current keys, so the table remains a full
  // permutation of the items.
  for (size_t i = 0; i <= h.max_keys; ++i) {
    put16(p + 2 + 2 * i, static_cast<uint32_t>(start + i * h.item_size));
  }
  for (size_t i = 0; i < page.entries.size(); ++i) {
    uint8_t* item = p + start + i * h.item_size;
    const Entry& e = page.entries[i];
    put32(item, e.child);
    put32(item + 4, e.record);
    // Short keys are padded with blanks and long ones cut, as in KeySorter::add.
    size_t n = e.key.size() < h.key_length ? e.key.size() : h.key_length;
    std::memcpy(item + 8, e.key.data(), n);
    if (n < h.key_length) std::memset(item + 8 + n, ' ', h.key_length - n);
  }
  put32(p + start + page.entries.size() * h.item_size, page.right);
}

void encode_free_page(uint32_t next, const Header& h, uint8_t* p) {
  Page free_page;
  free_page.right = next;  // with no keys, the first item is the one after the last key
  encode_page(free_page, h, p);
}

}  // namespace rd::tables::ntx
