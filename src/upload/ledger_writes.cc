// Writing one build's ledger changes through the ledger table's file (see ledger_writes.h).
#include "upload/ledger_writes.h"

#include "platform/clock.h"
#include "tables/field_codec.h"
#include "tables/table_errors.h"

namespace rd {

LedgerWrites::LedgerWrites(tables::TableEnv& env, tables::DbfTable& ledger)
    : env_(env), table_(ledger), header_(ledger.header()), count_(ledger.record_count()) {
  std::vector<platform::File*> files;
  ledger.add_files(&files);
  file_ = files.empty() ? nullptr : files.front();
  const int licznik = ledger.field_index("LICZNIK");
  if (licznik >= 0) {
    licznik_offset_ = header_.offsets[static_cast<size_t>(licznik)];
    tables::encode_field(header_.fields[static_cast<size_t>(licznik)], tables::Value::N(0),
                         &zero_licznik_);
  }
}

uint64_t LedgerWrites::offset_of(uint32_t recno) const {
  return header_.header_length + uint64_t{recno - 1} * header_.record_length;
}

bool LedgerWrites::write(uint64_t offset, std::string_view bytes) {
  if (failed_) return false;
  if (file_ == nullptr || !file_->write_at(offset, bytes.data(), bytes.size())) {
    failed_ = true;
    env_.raise(tables::tables_error(tables::error_code::kWriteFailed, "Write error", table_.path(),
                                    false, file_ ? file_->last_error() : platform::FileError{}));
    return false;
  }
  written_ = true;
  return true;
}

std::string LedgerWrites::record(std::string_view pkasa, std::string_view kod13,
                                 std::string_view text, int licznik) const {
  std::string row(header_.record_length, ' ');
  const std::pair<const char*, tables::Value> values[] = {{"PKASA", tables::Value::C(pkasa)},
                                                          {"KOD13", tables::Value::C(kod13)},
                                                          {"TEKST", tables::Value::C(text)},
                                                          {"LICZNIK", tables::Value::N(licznik)}};
  for (const auto& [name, value] : values) {
    const int f = table_.field_index(name);
    if (f < 0) continue;
    std::string bytes;
    tables::encode_field(header_.fields[static_cast<size_t>(f)], value, &bytes);
    row.replace(header_.offsets[static_cast<size_t>(f)], bytes.size(), bytes);
  }
  return row;
}

bool LedgerWrites::rewrite(uint32_t recno, std::string_view pkasa, std::string_view kod13,
                           std::string_view text, int licznik) {
  const std::string row = record(pkasa, kod13, text, licznik);
  if (recno > count_) {
    pending_.replace(size_t{recno - count_ - 1} * header_.record_length, row.size(), row);
    return true;
  }
  rewritten_.push_back(recno);
  return write(offset_of(recno), row);
}

uint32_t LedgerWrites::append(std::string_view pkasa, std::string_view kod13, std::string_view text,
                              int licznik) {
  pending_ += record(pkasa, kod13, text, licznik);
  return count_ + static_cast<uint32_t>(pending_.size() / header_.record_length);
}

bool LedgerWrites::finish() {
  if (!pending_.empty()) {
    const auto appended = static_cast<uint32_t>(pending_.size() / header_.record_length);
    if (write(offset_of(count_ + 1), pending_)) count_ += appended;
    pending_.clear();
  }
  if (!written_ && !failed_) return true;
  // The end byte after the last row, the header counting the rows, dated today, and nothing after
  // the end byte; tried after a failed write too, so that a part of an append is not counted.
  const uint64_t end = offset_of(count_ + 1);
  platform::ymd_from_julian(env_.clock().today(), &header_.year, &header_.month, &header_.day);
  header_.record_count = count_;
  const std::string prefix = tables::dbf::encode_header_prefix(header_);
  const char end_byte = static_cast<char>(tables::dbf::kEndOfFile);
  const bool closed = file_ != nullptr && file_->write_at(end, &end_byte, 1) &&
                      file_->write_at(0, prefix.data(), prefix.size()) && file_->truncate(end + 1);
  if (!closed && !failed_) {
    failed_ = true;
    env_.raise(tables::tables_error(tables::error_code::kWriteFailed, "Write error", table_.path(),
                                    false, file_ ? file_->last_error() : platform::FileError{}));
  }
  env_.note_write(table_.path());
  return !failed_;
}

void LedgerWrites::undo() {
  pending_.clear();
  failed_ = false;
  const char deleted = tables::dbf::kDeleted;
  for (uint32_t recno : rewritten_) {
    if (!write(offset_of(recno), std::string_view(&deleted, 1))) break;
  }
  finish();
}

}  // namespace rd
