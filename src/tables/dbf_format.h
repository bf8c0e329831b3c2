// The dBASE III table file format: header, field descriptors, records, end byte.
//
// Header (32 bytes, little-endian):
//   OFFSET  SIZE  DESCRIPTION
//   0       1     version: 0x03 (0x83 with memo fields); 0x30 and 0xF5 are also read
//   1       3     date of the last header write: year - 1900, month, day
//   4       4     record count
//   8       2     header length = 32 + 32 * fields + 2
//   10      2     record length = 1 + sum of the field lengths
//   12      20    zero
// Field descriptor (32 bytes each, in field order, after the header):
//   OFFSET  SIZE  DESCRIPTION
//   0       11    name, upper case, NUL-padded (at most 10 characters)
//   11      1     type letter: C, N, D, L (M, F and others are read)
//   12      4     zero
//   16      1     length (C fields: low byte of the length)
//   17      1     decimals (C fields: high byte of the length)
//   18      14    zero
// Then 0x0D, 0x00. Records follow at the header length, record length bytes each:
//   0       1     deletion byte: ' ' live, '*' deleted
//   1       ...   the fields in order: C left-aligned blank-filled; N right-aligned digits with '.'
//                 and the decimals, blank-filled on the left; D YYYYMMDD (8 blanks empty); L T/F
// End of file: 0x1A after the last record (new table: after the header). Shared appends write no
// end byte; there the record count is (file length - header length) / record length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"
#include "tables/table.h"

namespace rd::tables::dbf {

inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kFieldSize = 32;
inline constexpr size_t kOffRecordCount = 4;  // header field: the record count
inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kHeaderEnd = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';
inline constexpr int kMaxFields = 1024;  // more is certainly a damaged header
inline constexpr uint32_t kMaxRecordLength = 65535;

bool known_version(uint8_t version);

struct Header {
  uint8_t version = kVersionPlain;
  int year = 0, month = 0, day = 0;  // last header write
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  std::vector<FieldDef> fields;
  std::vector<uint32_t> offsets;  // of each field inside the record (after the deletion byte)
};

// Encodes the whole header with descriptors and the 0x0D 0x00 terminator.
// REQUIRES: fields valid (see validate_fields).
std::string encode_header(const Header& header);
// Encodes only the first 12 bytes (version, date, count, header and record length): what a
// header rewrite after an append touches.
std::string encode_header_prefix(const Header& header);

// Parses a header; `file_size` bounds everything. On failure returns false and names what was
// wrong in `why` (e.g. "unknown version byte 0x41").
bool decode_header(std::string_view bytes, int64_t file_size, Header* header, std::string* why);

// Checks a field list for creating a table; false with the reason when unusable.
bool validate_fields(const std::vector<FieldDef>& fields, std::string* why);
// Builds the header of a new table with those fields (count 0).
Header make_header(const std::vector<FieldDef>& fields, int year, int month, int day);

// Header fields are little-endian.
using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

}  // namespace rd::tables::dbf
