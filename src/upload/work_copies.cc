// Writing the stock work copy and the sorted work copy.
#include "upload/work_copies.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tables/dbf_format.h"
#include "upload/name_stripping.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

constexpr size_t kWriteChunk = 1 << 20;

// Writes a whole table file: header, the records in `order`, the end byte.
bool write_table_file(Context& ctx, const std::string& name, tables::dbf::Header header,
                      const std::vector<std::string>& records, const std::vector<uint32_t>& order) {
  const std::string path = name + ".dbf";
  platform::OpenStatus status;
  auto file = ctx.fs.open(path, platform::OpenMode::Create, platform::Share::Exclusive, &status);
  if (!file) {
    platform::RuntimeError error;
    error.subsystem = "TABLES";
    error.code = 1004;
    error.description = "Create error";
    error.operation = path;
    ctx.table_env.raise(error);
    return false;
  }
  header.record_count = static_cast<uint32_t>(records.size());
  std::string chunk = tables::dbf::encode_header(header);
  uint64_t position = 0;
  bool ok = true;
  auto flush = [&] {
    ok = ok && file->write_at(position, chunk.data(), chunk.size());
    position += chunk.size();
    chunk.clear();
  };
  for (uint32_t i : order) {
    chunk += records[i];
    if (chunk.size() >= kWriteChunk) flush();
  }
  chunk += static_cast<char>(tables::dbf::kEndOfFile);
  flush();
  if (!ok) {
    platform::RuntimeError error;
    error.subsystem = "TABLES";
    error.code = 1011;
    error.description = "Write error";
    error.operation = path;
    ctx.table_env.raise(error);
  }
  return ok;
}

}  // namespace

WorkCopyNames work_copy_names(int station) {
  return {"robrd\\as_" + STR2(station), "robrd\\ass" + STR2(station)};
}

bool write_work_copies(Context& ctx, tables::Table& stock, const WorkCopyNames& names,
                       bool whole_name) {
  const std::vector<tables::FieldDef>& fields = stock.fields();
  int year = 0, month = 0, day = 0;
  platform::ymd_from_julian(ctx.clock.today(), &year, &month, &day);
  tables::dbf::Header header = tables::dbf::make_header(fields, year, month, day);
  for (const tables::FieldDef& f : fields) {
    if (f.type == 'M') header.version = 0x83;
  }
  const int nazwa = stock.field_index("NAZWA");
  const int mag = stock.field_index("MAG");
  const int indeks = stock.field_index("INDEKS");
  const bool keep_letters = keep_national_letters(ctx);

  // The rows, with stripped names, and their sort keys.
  std::vector<std::string> records;
  std::vector<std::string> keys;
  stock.set_order(0);
  const size_t nazwa_offset = nazwa >= 0 ? tables::field_offset(fields, nazwa) : 0;
  const size_t nazwa_length = nazwa >= 0 ? static_cast<size_t>(fields[nazwa].length) : 0;
  for (stock.go_top(); !stock.eof(); stock.skip()) {
    // Every row is copied live, with its name stripped and moved to the left.
    std::string record(stock.record_bytes());
    record[0] = static_cast<char>(tables::dbf::kLive);
    std::string name;
    if (nazwa >= 0) {
      const std::string bytes = record.substr(nazwa_offset, nazwa_length);
      name = keep_letters ? bytes : strip_national_letters(bytes);
      const size_t begin = name.find_first_not_of(' ');
      name.erase(0, begin == std::string::npos ? name.size() : begin);
      name.resize(nazwa_length, ' ');
      record.replace(nazwa_offset, nazwa_length, name);
    }
    std::string key = whole_name ? name : name.substr(0, 17);
    if (mag >= 0) key += stock.raw(mag);
    if (indeks >= 0) key += stock.raw(indeks);
    records.push_back(std::move(record));
    keys.push_back(std::move(key));
  }

  std::vector<uint32_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  if (!write_table_file(ctx, names.stock, header, records, order)) return false;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  return write_table_file(ctx, names.sorted, header, records, order);
}

}  // namespace rd
