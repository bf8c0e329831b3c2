// Writing one build's ledger changes through the ledger table's file (see ledger_writes.h).
#include "upload/ledger_writes.h"

#include "platform/clock.h"
#include "tables/field_codec.h"
#include "tables/table_errors.h"

namespace rd {

// Takes its own copy of the header and the row count; offsets, appends and the final header are
// worked out from these copies, not from the table. Without a LICZNIK field `zero_licznik_` stays
// empty, and the clearing pass then finds nothing to change.
LedgerWrites::LedgerWrites(tables::TableEnv& env, tables::DbfTable& ledger)
    : env_(env), table_(ledger), header_(ledger.header()), count_(ledger.record_count()) {
  std::vector<platform::File*> files;
  ledger.add_files(&files);
  file_ = files.empty() ? nullptr : files.front();
  const char* names[] = {"PKASA", "KOD13", "TEKST", "LICZNIK"};
  for (int i = 0; i < 4; ++i) fields_[i] = ledger.field_index(names[i]);
  const int licznik = fields_[3];
  if (licznik >= 0) {
    licznik_offset_ = header_.offsets[static_cast<size_t>(licznik)];
    tables::encode_field(header_.fields[static_cast<size_t>(licznik)], tables::Value::N(0),
                         &zero_licznik_);
  }
}

// Rows count from 1. With a header of 161 bytes and records of 121, row 3 starts at 161 + 2 * 121
// = 403. The product is taken in 64 bits so that it cannot wrap in a large file. For the row after
// the last one this gives the place of the end byte.
uint64_t LedgerWrites::offset_of(uint32_t recno) const {
  return header_.header_length + uint64_t{recno - 1} * header_.record_length;
}

bool LedgerWrites::write(uint64_t offset, std::string_view bytes) {
  // After one failure further writes are refused without another report, until undo() clears the
  // flag.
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
  // The leading blank is the mark of a live row, and a field missing from the table simply stays
  // blank.
  std::string row(header_.record_length, ' ');
  const std::pair<int, tables::Value> values[] = {{fields_[0], tables::Value::C(pkasa)},
                                                  {fields_[1], tables::Value::C(kod13)},
                                                  {fields_[2], tables::Value::C(text)},
                                                  {fields_[3], tables::Value::N(licznik)}};
  for (const auto& [f, value] : values) {
    if (f < 0) continue;
    std::string bytes;
    tables::encode_field(header_.fields[static_cast<size_t>(f)], value, &bytes);
    row.replace(header_.offsets[static_cast<size_t>(f)], bytes.size(), bytes);
  }
  return row;
}

bool LedgerWrites::rewrite(uint32_t recno, std::string_view pkasa, std::string_view kod13,
                           std::string_view text, int licznik) {
  // Numbers above `count_` belong to rows still waiting in memory. With 500 rows in the file, row
  // 502 is `pending_[1]`; it is replaced there and reaches the file in finish().
  if (recno > count_) {
    pending_[recno - count_ - 1] = {kod13.data(), text.data(), static_cast<uint32_t>(text.size()),
                                    licznik};
    return true;
  }
  // Noted before the write, so undo() also marks a row whose write failed part of the way.
  rewritten_.push_back(recno);
  return write(offset_of(recno), record(pkasa, kod13, text, licznik));
}

uint32_t LedgerWrites::append(std::string_view pkasa, std::string_view kod13, std::string_view text,
                              int licznik) {
  pkasa_ = pkasa;
  pending_.push_back({kod13.data(), text.data(), static_cast<uint32_t>(text.size()), licznik});
  return count_ + static_cast<uint32_t>(pending_.size());
}

bool LedgerWrites::finish() {
  // The new rows after the last one, made and written a large block at a time.
  constexpr size_t kWriteChunk = 1 << 20;
  const size_t rl = header_.record_length;
  std::string chunk;
  // One record more than the limit, since a chunk is written only after it has reached it: with
  // 121-byte records that is at 8,666 rows, or 1,048,586 bytes.
  if (!pending_.empty()) chunk.reserve(kWriteChunk + rl);
  uint32_t appended = 0;
  for (size_t i = 0; i < pending_.size(); ++i) {
    const PendingRow& p = pending_[i];
    chunk += record(pkasa_, std::string_view(p.kod13, 13), std::string_view(p.text, p.text_length),
                    p.licznik);
    // Within the room reserved: the chunk is never moved.
    if (chunk.size() < kWriteChunk && i + 1 < pending_.size()) continue;
    // `appended` moves on only after a whole chunk is written, so the rows of a failed chunk are
    // not counted and the end byte goes right after the last complete chunk.
    if (!write(offset_of(count_ + appended + 1), chunk)) break;
    appended = static_cast<uint32_t>(i + 1);
    chunk.clear();
  }
  count_ += appended;
  pending_ = {};
  // With nothing written the file keeps its old header, date included.
  if (!written_ && !failed_) return true;
  // The end byte after the last row, the header counting the rows, dated today, and nothing after
  // the end byte; tried after a failed write too, so that a part of an append is not counted.
  const uint64_t end = offset_of(count_ + 1);
  platform::ymd_from_julian(env_.clock().today(), &header_.year, &header_.month, &header_.day);
  header_.record_count = count_;
  const std::string prefix = tables::dbf::encode_header_prefix(header_);
  const char end_byte = static_cast<char>(tables::dbf::kEndOfFile);
  // Written straight to the file, because write() refuses everything after a failure. The order
  // matters: the header takes the new count only once the end byte is in place, and the file is
  // cut last.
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
  pending_ = {};
  // Without this reset write() would refuse the deletion marks after a failed build.
  failed_ = false;
  const char deleted = tables::dbf::kDeleted;
  for (uint32_t recno : rewritten_) {
    // Only the first byte of the record changes, the deletion mark; the fields keep what the build
    // wrote.
    if (!write(offset_of(recno), std::string_view(&deleted, 1))) break;
  }
  // No rows are pending now, so this only renews the end byte and the header.
  finish();
}

}  // namespace rd
