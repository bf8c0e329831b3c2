// Sequential writing of a new table file.
#include "table_file_writer.h"

#include <cctype>

#include "platform/clock.h"
#include "tables/field_codec.h"

namespace sampledb {

namespace {
// Builds a table file in memory and writes it front to back in blocks of about 1 MiB. The order is
// create, then new_record and set for each record, then finish. A record joins the buffer when the
// next one starts or in finish, so set can still edit it in place until then. A failed write
// clears ok_, which stops further writes and is reported by finish.
constexpr size_t kFlushAt = 1 << 20;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
}  // namespace

bool TableFileWriter::create(rd::platform::FileSystem& fs, const std::string& path,
                             const std::vector<rd::tables::FieldDef>& fields, int64_t today,
                             std::string* error) {
  std::string why;
  // Checked before the file is opened, so a bad field list leaves an existing file untouched.
  if (!rd::tables::dbf::validate_fields(fields, &why)) {
    *error = path + ": " + why;
    return false;
  }
  int y, m, d;
  rd::platform::ymd_from_julian(today, &y, &m, &d);
  header_ = rd::tables::dbf::make_header(fields, y, m, d);
  path_ = path;
  file_ = fs.open(path, rd::platform::OpenMode::Create, rd::platform::Share::Exclusive);
  if (!file_) {
    *error = path + ": cannot be created";
    return false;
  }
  buffer_ = rd::tables::dbf::encode_header(header_);
  offset_ = 0;
  ok_ = true;
  in_record_ = false;
  return true;
}

void TableFileWriter::new_record() {
  if (in_record_) {
    buffer_ += record_;
    ++header_.record_count;
    if (buffer_.size() >= kFlushAt) flush();
  }
  // Fields that are not set stay blank, and the blank first byte marks the record as live.
  record_.assign(header_.record_length, ' ');
  in_record_ = true;
}

bool TableFileWriter::set(std::string_view name, const rd::tables::Value& value) {
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    if (!same_name(header_.fields[i].name, name)) continue;
    std::string stored;
    if (rd::tables::encode_field(header_.fields[i], value, &stored) !=
        rd::tables::EncodeResult::Ok) {
      return false;
    }
    record_.replace(header_.offsets[i], stored.size(), stored);  // offsets count the deletion byte
    return true;
  }
  return false;
}

void TableFileWriter::mark_deleted() { record_[0] = rd::tables::dbf::kDeleted; }

bool TableFileWriter::flush() {
  if (!buffer_.empty() && ok_) ok_ = file_->write_at(offset_, buffer_.data(), buffer_.size());
  // Advances and empties the buffer even after a failure, so memory does not grow while the caller
  // goes on.
  offset_ += buffer_.size();
  buffer_.clear();
  return ok_;
}

bool TableFileWriter::finish(std::string* error) {
  if (!file_) return false;
  if (in_record_) {
    buffer_ += record_;
    ++header_.record_count;
    in_record_ = false;
  }
  buffer_.push_back(static_cast<char>(rd::tables::dbf::kEndOfFile));
  flush();
  // The header queued by create held no final count, so its start is overwritten after the records
  // are out.
  std::string prefix = rd::tables::dbf::encode_header_prefix(header_);
  if (ok_) ok_ = file_->write_at(0, prefix.data(), prefix.size());
  file_.reset();
  if (!ok_) *error = path_ + ": write failed";
  return ok_;
}

}  // namespace sampledb
