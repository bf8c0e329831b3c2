// Encoding and decoding of the table header and field descriptors (layout in dbf_format.h).
#include "tables/dbf_format.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "platform/text.h"

namespace rd::tables::dbf {

// Turns table headers into the bytes stored on disk and back, and checks field lists before a
// table is created from them. A field list must pass validate_fields before make_header, whose
// casts rely on those limits, and encode_header then writes the result. decode_header goes the
// other way; it fills its Header step by step, so a failed call can leave it partly filled. No
// state is kept between calls, and no file is touched.
bool known_version(uint8_t version) {
  return version == 0x03 || version == 0x30 || version == 0x83 || version == 0xF5;
}

std::string encode_header_prefix(const Header& h) {
  unsigned char b[12];
  b[0] = h.version;
  // One byte counts the years from 1900, so 2024 is stored as 124 and the range ends at 2155.
  b[1] = static_cast<unsigned char>(h.year - 1900);
  b[2] = static_cast<unsigned char>(h.month);
  b[3] = static_cast<unsigned char>(h.day);
  put32(b + 4, h.record_count);
  put16(b + 8, h.header_length);
  put16(b + 10, h.record_length);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

std::string encode_header(const Header& h) {
  // Starting from zero bytes supplies the reserved areas and the NUL padding of the names.
  // header_length must already have room for the descriptors and the two closing bytes.
  std::string out(h.header_length, '\0');
  std::string prefix = encode_header_prefix(h);
  out.replace(0, prefix.size(), prefix);
  size_t pos = kHeaderSize;
  for (const FieldDef& f : h.fields) {
    auto* d = reinterpret_cast<unsigned char*>(out.data() + pos);
    // Stopping at 10 of the 11 name bytes leaves a NUL after the longest name.
    for (size_t i = 0; i < f.name.size() && i < 10; ++i) {
      d[i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(f.name[i])));
    }
    d[11] = static_cast<unsigned char>(f.type);
    if (f.type == 'C') {
      // A C length takes both bytes: 300 is 0x012C, stored as 0x2C at 16 and 0x01 at 17.
      put16(d + 16, static_cast<uint32_t>(f.length));
    } else {
      d[16] = static_cast<unsigned char>(f.length);
      d[17] = static_cast<unsigned char>(f.decimals);
    }
    pos += kFieldSize;
  }
  out[pos] = static_cast<char>(kHeaderEnd);
  out[pos + 1] = '\0';
  return out;
}

bool decode_header(std::string_view bytes, int64_t file_size, Header* h, std::string* why) {
  auto fail = [&](std::string text) {
    *why = std::move(text);
    return false;
  };
  if (bytes.size() < kHeaderSize || file_size < static_cast<int64_t>(kHeaderSize)) {
    return fail("file shorter than a table header");
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  h->version = b[0];
  if (!known_version(h->version)) {
    char text[64];
    std::snprintf(text, sizeof text, "unknown version byte 0x%02X", h->version);
    return fail(text);
  }
  h->year = 1900 + b[1];
  h->month = b[2];
  h->day = b[3];
  h->record_count = get32(b + 4);
  h->header_length = get16(b + 8);
  h->record_length = get16(b + 10);
  if (h->header_length < kHeaderSize + kFieldSize + 1) return fail("header length too small");
  // `bytes` may hold less than the whole file, so the header has to fit in both; the descriptor
  // loop below then reads up to header_length without asking again.
  if (static_cast<int64_t>(h->header_length) > file_size || h->header_length > bytes.size()) {
    return fail("header length beyond the end of the file");
  }
  if (h->record_length < 2) return fail("record length too small");
  h->fields.clear();
  h->offsets.clear();
  size_t pos = kHeaderSize;
  // The deletion byte takes position 0. A C field of 10 and an N field of 5 get offsets 1 and 11,
  // and the final offset of 16 must equal the record length.
  uint32_t offset = 1;
  while (pos < h->header_length && b[pos] != kHeaderEnd) {
    if (pos + kFieldSize > h->header_length) return fail("field descriptor cut by header end");
    if (h->fields.size() >= static_cast<size_t>(kMaxFields)) return fail("too many fields");
    const unsigned char* d = b + pos;
    FieldDef f;
    for (int i = 0; i < 11 && d[i] != 0; ++i) {
      f.name.push_back(static_cast<char>(std::toupper(d[i])));
    }
    f.type = static_cast<char>(std::toupper(d[11]));
    if (f.type == 'C') {
      f.length = get16(d + 16);
      f.decimals = 0;
    } else {
      f.length = d[16];
      f.decimals = d[17];
    }
    if (f.name.empty()) return fail("field without a name");
    if (f.length == 0) return fail("field " + f.name + " of length 0");
    h->offsets.push_back(offset);
    offset += static_cast<uint32_t>(f.length);
    // After a successful decode every field lies inside the record, which is what lets DbfTable
    // cut fields out of its record buffer by offset and length.
    if (offset > h->record_length) return fail("fields longer than the record length");
    h->fields.push_back(std::move(f));
    pos += kFieldSize;
  }
  // The loop ran to the end of the header without meeting the end byte.
  if (pos >= h->header_length) return fail("no header terminator");
  if (h->fields.empty()) return fail("table without fields");
  if (offset != h->record_length) return fail("record length does not match the fields");
  return true;
}

bool validate_fields(const std::vector<FieldDef>& fields, std::string* why) {
  if (fields.empty()) {
    *why = "no fields";
    return false;
  }
  if (fields.size() > static_cast<size_t>(kMaxFields)) {
    *why = "too many fields";
    return false;
  }
  std::set<std::string> names;
  // The deletion byte counts too: a single C field of 65534 fits, while one of 65535 passes its
  // own check and fails the total.
  uint64_t total = 1;
  for (const FieldDef& f : fields) {
    const std::string upper = platform::upper_ascii(f.name);
    bool name_ok =
        !upper.empty() && upper.size() <= 10 && std::isalpha(static_cast<unsigned char>(upper[0]));
    for (char c : upper) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') name_ok = false;
    }
    if (!name_ok) {
      *why = "bad field name \"" + f.name + "\"";
      return false;
    }
    // Names are compared in upper case because that is how they are stored, so "Name" and "NAME"
    // collide.
    if (!names.insert(upper).second) {
      *why = "field " + upper + " given twice";
      return false;
    }
    bool ok = false;
    switch (f.type) {
      case 'C':
        ok = f.length >= 1 && f.length <= 65535 && f.decimals == 0;
        break;
      case 'N':
        // Decimals need room for the point and a digit before it: width 5 allows up to 3, as in
        // 1.234, and widths 1 and 2 allow none.
        ok = f.length >= 1 && f.length <= 20 && f.decimals >= 0 &&
             (f.decimals == 0 || f.decimals <= f.length - 2);
        break;
      case 'D':
        ok = f.length == 8 && f.decimals == 0;
        break;
      case 'L':
        ok = f.length == 1 && f.decimals == 0;
        break;
      default:
        ok = false;
    }
    if (!ok) {
      *why = "bad type, length or decimals of field " + upper;
      return false;
    }
    total += static_cast<uint64_t>(f.length);
  }
  if (total > kMaxRecordLength) {
    *why = "record longer than 65535 bytes";
    return false;
  }
  return true;
}

Header make_header(const std::vector<FieldDef>& fields, int year, int month, int day) {
  Header h;
  h.version = kVersionPlain;
  h.year = year;
  h.month = month;
  h.day = day;
  h.record_count = 0;
  // Three fields give 32 + 96 + 2 = 130. With at most 1024 fields the result is 32802 or less and
  // fits 16 bits.
  h.header_length = static_cast<uint16_t>(kHeaderSize + kFieldSize * fields.size() + 2);
  uint32_t offset = 1;
  for (const FieldDef& f : fields) {
    FieldDef g = f;
    g.name = platform::upper_ascii(g.name);
    h.fields.push_back(g);
    h.offsets.push_back(offset);
    offset += static_cast<uint32_t>(f.length);
  }
  // The total checked by validate_fields is at most 65535, so the cast loses nothing.
  h.record_length = static_cast<uint16_t>(offset);
  return h;
}

}  // namespace rd::tables::dbf
