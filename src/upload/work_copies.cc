// Reading the stock rows, sorting them, and writing the stock and sorted work copies.
#include "upload/work_copies.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tables/table_errors.h"
#include "upload/name_stripping.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

constexpr size_t kWriteChunk = 1 << 20;

void raise(tables::TableEnv& env, int code, const char* description, const std::string& path,
           const platform::FileError& cause) {
  env.raise(tables::tables_error(code, description, path, false, cause));
}

// A byte range of a row (a field, or the front of one).
struct Slice {
  size_t offset = 0, length = 0;
};

Slice field_slice(const std::vector<tables::FieldDef>& fields, int field) {
  if (field < 0) return {};
  return {tables::field_offset(fields, field), static_cast<size_t>(fields[field].length)};
}

}  // namespace

WorkCopyNames work_copy_names(int station) {
  return {"robrd\\as_" + STR2(station), "robrd\\ass" + STR2(station)};
}

bool read_stock_rows(tables::Table& stock, bool keep_letters, int64_t today, StockRows* rows) {
  const std::vector<tables::FieldDef>& fields = stock.fields();
  int year = 0, month = 0, day = 0;
  platform::ymd_from_julian(today, &year, &month, &day);
  tables::dbf::Header header = tables::dbf::make_header(fields, year, month, day);
  for (const tables::FieldDef& f : fields) {
    if (f.type == 'M') header.version = 0x83;
  }
  const Slice nazwa = field_slice(fields, stock.field_index("NAZWA"));
  stock.set_order(0);
  header.record_count = rows->header.record_count;  // compared below with the rows read
  // Rows read before have a header made here; a first read has none to encode or compare.
  bool same = rows->header.header_length != 0 &&
              tables::dbf::encode_header(header) == tables::dbf::encode_header(rows->header);
  rows->header = std::move(header);
  if (!same) rows->bytes.clear();
  rows->bytes.reserve(size_t{stock.record_count()} * rows->header.record_length);
  size_t at = 0;  // the bytes up to here are the rows read so far
  std::string row;
  for (stock.go_top(); !stock.eof(); stock.skip()) {
    // Every row is copied live, with its name stripped and moved to the left.
    row = stock.record_bytes();
    row[0] = tables::dbf::kLive;
    if (nazwa.length > 0) {
      const std::string_view stored = std::string_view(row).substr(nazwa.offset, nazwa.length);
      std::string name = keep_letters ? std::string(stored) : strip_national_letters(stored);
      const size_t begin = name.find_first_not_of(' ');
      name.erase(0, begin == std::string::npos ? name.size() : begin);
      name.resize(nazwa.length, ' ');
      row.replace(nazwa.offset, nazwa.length, name);
    }
    if (same && std::string_view(rows->bytes).substr(at, row.size()) != row) {
      same = false;
      rows->bytes.resize(at);
    }
    if (!same) rows->bytes += row;
    at += row.size();
  }
  if (at != rows->bytes.size()) {
    same = false;
    rows->bytes.resize(at);
  }
  rows->header.record_count = static_cast<uint32_t>(rows->count());
  return same;
}

std::vector<uint32_t> sorted_order(const StockRows& rows, bool whole_name) {
  const std::vector<tables::FieldDef>& fields = rows.header.fields;
  auto index_of = [&](const char* name) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name == name) return static_cast<int>(i);
    }
    return -1;
  };
  // The sort key is the name (whole, or its first 17 characters), the warehouse and the index,
  // each of fixed width, so comparing the parts in turn compares the joined keys.
  Slice name = field_slice(fields, index_of("NAZWA"));
  if (!whole_name) name.length = std::min<size_t>(name.length, 17);
  const Slice parts[] = {name, field_slice(fields, index_of("MAG")),
                         field_slice(fields, index_of("INDEKS"))};
  std::vector<uint32_t> order(rows.count());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const char* ra = rows.bytes.data() + size_t{a} * rows.header.record_length;
    const char* rb = rows.bytes.data() + size_t{b} * rows.header.record_length;
    for (const Slice& s : parts) {
      if (s.length == 0) continue;
      const int c = std::memcmp(ra + s.offset, rb + s.offset, s.length);
      if (c != 0) return c < 0;
    }
    return false;
  });
  return order;
}

bool write_work_copy(tables::TableEnv& env, const std::string& name, const StockRows& rows,
                     const std::vector<uint32_t>& order) {
  const std::string path = name + ".dbf";
  platform::OpenStatus status;
  auto file = env.fs().open(path, platform::OpenMode::Create, platform::Share::Exclusive, &status);
  if (!file) {
    raise(env, tables::error_code::kCreateFailed, "Create error", path, env.fs().last_error());
    return false;
  }
  std::string chunk = tables::dbf::encode_header(rows.header);
  uint64_t position = 0;
  bool ok = true;
  auto flush = [&] {
    ok = ok && file->write_at(position, chunk.data(), chunk.size());
    position += chunk.size();
    chunk.clear();
  };
  if (order.empty()) {
    flush();
    ok = ok && file->write_at(position, rows.bytes.data(), rows.bytes.size());
    position += rows.bytes.size();
  } else {
    for (uint32_t i : order) {
      chunk += rows.row(i);
      if (chunk.size() >= kWriteChunk) flush();
    }
  }
  chunk += static_cast<char>(tables::dbf::kEndOfFile);
  flush();
  ok = ok && file->close();
  if (!ok) raise(env, tables::error_code::kWriteFailed, "Write error", path, file->last_error());
  return ok;
}

}  // namespace rd
