// The one-pass table fill of the benchmarks (see bulk_fill.h).
#include "support/bulk_fill.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "platform/little_endian.h"
#include "tables/work_areas.h"

namespace rd::bench {

// Writes a table's records straight into its file, with the table layer used before and after. The
// layer creates the table and encodes one model record; copies of that record, altered by `vary`,
// go out in large blocks, then the end mark and the count, and the reopened table gets its
// indexes. The image keeps a reference to the field list, which must outlive it.
RecordImage::RecordImage(const std::vector<tables::FieldDef>& fields, std::string bytes)
    : fields_(fields), bytes_(std::move(bytes)) {}

void RecordImage::set(std::string_view field, std::string_view text) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name != field) continue;
    const size_t at = tables::field_offset(fields_, static_cast<int>(i));
    const size_t length = static_cast<size_t>(fields_[i].length);
    // Blanking first removes what the previous record left: "13" in a field of 4 becomes "13  ".
    // The image's length never changes, which the record positions rely on. An unknown field name
    // changes nothing.
    std::memset(bytes_.data() + at, ' ', length);
    std::memcpy(bytes_.data() + at, text.data(), std::min(length, text.size()));
    return;
  }
}

bool bulk_fill(tables::TableEnv& env, const rd::test::TableSchema& schema,
               const tables::Table::FieldValues& model, uint64_t count,
               const std::function<void(uint64_t, RecordImage&)>& vary) {
  std::vector<tables::FieldDef> fields;
  std::string model_bytes;
  {
    // This scope lets go of the table before its file is opened unshared; the fields and the
    // model's bytes are copied out first.
    auto table = rd::test::create_table(env, schema);
    if (!table || !table->append_record(model)) return false;
    fields = table->fields();
    model_bytes = std::string(table->record_bytes());
  }
  platform::FileSystem& fs = env.fs();
  auto file = fs.open(schema.file + ".dbf", platform::OpenMode::ReadWrite, platform::Share::None);
  if (!file) return false;
  uint8_t header[12];
  if (file->read_at(0, header, sizeof header) != static_cast<int64_t>(sizeof header)) return false;
  const uint64_t header_length = platform::get16(header + 8);
  const size_t record_length = model_bytes.size();
  // The model record itself is overwritten: record i lies at header + i * record length.
  RecordImage image(fields, model_bytes);
  std::string block;
  // Blocks of about 8 MiB: records of 100 bytes go 83886 at a time. The minimum of 1 keeps the
  // modulo below valid for huge records.
  const size_t per_block = std::max<size_t>(1, (8u << 20) / record_length);
  uint64_t at = header_length;
  for (uint64_t i = 0; i < count; ++i) {
    // The image is reused, so a field set for record 0 still holds that value in record 1 unless
    // it is set again.
    vary(i, image);
    block += image.bytes();
    if ((i + 1) % per_block == 0 || i + 1 == count) {
      if (!file->write_at(at, block.data(), block.size())) return false;
      at += block.size();
      block.clear();
    }
  }
  const uint8_t end_of_file = 0x1A;
  uint8_t record_count[4];
  platform::put32(record_count, static_cast<uint32_t>(count));
  // Cutting after the end mark drops leftovers, such as the model record when `count` is 0. The
  // header count has 32 bits, so `count` must fit.
  if (!file->write_at(at, &end_of_file, 1) || !file->truncate(at + 1) ||
      !file->write_at(4, record_count, sizeof record_count) || !file->close()) {
    return false;
  }
  auto table = tables::open_table(env, schema.file, "bulk", true);
  return table && rd::test::build_indexes(*table, schema);
}

}  // namespace rd::bench
