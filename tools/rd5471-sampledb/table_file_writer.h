// Writes a new table file in one sequential pass: header, records, end byte. For filling a large
// table nobody else has open yet; it produces exactly the bytes the table layer writes (same
// header and field encoders), without one positioned write per field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "tables/dbf_format.h"
#include "tables/value.h"

namespace sampledb {

class TableFileWriter {
 public:
  // Creates (or replaces) `path` (".dbf" added by the caller) with these fields; the header date
  // is the Julian day `today`. False with `error` set when the file cannot be created.
  bool create(rd::platform::FileSystem& fs, const std::string& path,
              const std::vector<rd::tables::FieldDef>& fields, int64_t today, std::string* error);
  // Starts a new blank, live record.
  void new_record();
  // REQUIRES: new_record() called. Stores a field of the current record; false when the field is
  // unknown, of another type, or the number does not fit.
  bool set(std::string_view name, const rd::tables::Value& value);
  void mark_deleted();
  // Writes the last record, the final header and the end byte; closes the file.
  bool finish(std::string* error);
  uint32_t records() const { return header_.record_count; }

 private:
  bool flush();

  std::unique_ptr<rd::platform::File> file_;
  rd::tables::dbf::Header header_;
  std::string path_;
  std::string record_;
  std::string buffer_;
  uint64_t offset_ = 0;  // where buffer_ goes in the file
  bool in_record_ = false;
  bool ok_ = true;
};

}  // namespace sampledb
