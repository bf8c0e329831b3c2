// DbfTable: open, navigate, read and change one dBASE III table, with its locks and indexes.
//
// Append protocol (shared mode), in this order:
//   1. header lock (waits until granted);
//   2. the header's record count against the file length: a file missing records it counts is
//      damaged and gets nothing (missing_records.h); else the record count from the file length;
//   3. release the other record locks, lock record count + 1 (fails at once: release the header
//      lock, raise the network-error flag, stop);
//   4. write the blank record at the end (over a trailing end byte, if any);
//   5. rewrite header bytes 0..11 (count, date); release the header lock. The record stays locked.
// A crash after 4 leaves a record the header does not count yet; shared readers count records
// from the file length and an exclusive open takes the larger of both counts, so nothing is lost.
#include "tables/dbf_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/base_errors.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "tables/corruption.h"
#include "tables/field_codec.h"
#include "tables/missing_records.h"
#include "tables/table_errors.h"
#include "tables/work_areas.h"

namespace rd::tables {

namespace {

// Works one table through a record buffer, record_, which the field readers decode and the change
// methods write back. Moves go through visible_from in record order or index_visible in index
// order; both load records and pass over deleted ones, and land makes the result current. In
// shared mode the record count follows the file length and changes need a lock; in exclusive mode
// reads come from a window of records, and flush completes the header and end byte. cursor_synced_
// tells whether the controlling index stands on the current record; sync_cursor restores that
// before an index step.
constexpr size_t kWindowBytes = 64 * 1024;
constexpr size_t kCopyChunk = 1 << 20;

// The file's length against the record count `counted`; its last byte is read only when a single
// byte follows the whole records (the end byte, or the first byte of a record being written).
RecordSpan span_of(platform::File& file, const dbf::Header& header, uint32_t counted) {
  RecordSpan span{counted, file.size(), false};
  const int64_t data = span.file_size - header.header_length;
  char last = 0;
  // Record lengths below 2 were refused by decode_header, so a remainder of 1 is a lone byte after
  // whole records: with records of 50 bytes, 151 data bytes are three records and one byte.
  if (data > 0 && data % header.record_length == 1 &&
      file.read_at(static_cast<uint64_t>(span.file_size - 1), &last, 1) == 1) {
    span.ends_in_end_byte = static_cast<uint8_t>(last) == dbf::kEndOfFile;
  }
  return span;
}

}  // namespace

// Only a dot after the last slash counts as an extension, so "old.data/cust" still becomes
// "old.data/cust.dbf", while "cust.old" and "cust." stay as they are.
std::string with_extension(std::string_view name, std::string_view extension) {
  std::string s(name);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t slash = s.find_last_of("/\\");
  size_t dot = s.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) s += extension;
  return s;
}

// --- opening ----------------------------------------------------------------------------------

std::unique_ptr<Table> open_dbf(TableEnv& env, std::string_view name, std::string_view alias,
                                bool exclusive, const DbfOptions& options) {
  std::string path = platform::normalize_file_name(with_extension(name, ".dbf"));
  std::unique_ptr<platform::File> file;
  // Each pass is one attempt to open. Only the answer Retry leads to another; a sharing conflict
  // sets the network-error flag and returns without raising an error.
  for (;;) {
    platform::OpenStatus status = platform::OpenStatus::Error;
    file = env.fs().open(path, platform::OpenMode::ReadWrite,
                         exclusive ? platform::Share::Exclusive : platform::Share::Shared, &status);
    if (file) break;
    if (status == platform::OpenStatus::SharingConflict) {
      env.set_neterr(true);
      return nullptr;
    }
    int code = status == platform::OpenStatus::NotFound ? error_code::kFileNotFound
                                                        : error_code::kOpenFailed;
    if (env.raise(tables_error(code, "Open error", path, true, env.fs().last_error())) !=
        platform::ErrorAction::Retry) {
      return nullptr;
    }
  }
  int64_t size = file->size();
  // The header length is a 16-bit number, so 65536 bytes hold any header whole. A negative size
  // reads nothing and is treated below as a read error.
  std::string bytes(static_cast<size_t>(std::clamp<int64_t>(size, 0, 65536)), '\0');
  int64_t got = size < 0 ? -1 : file->read_at(0, bytes.data(), bytes.size());
  dbf::Header header;
  std::string why;
  if (got < 0) {
    env.raise(tables_error(error_code::kReadFailed, "Read error", path, false, file->last_error()));
    return nullptr;
  }
  bytes.resize(static_cast<size_t>(got));
  if (!dbf::decode_header(bytes, size, &header, &why)) {
    report_corruption(env, {path, 0, why});
    return nullptr;
  }
  // Records missing: exclusive use refuses the table; a shared one opens with the whole records
  // it holds (appends to it are refused, see append_record).
  if (auto damage =
          missing_records(path, header, span_of(*file, header, header.record_count), exclusive)) {
    if (report_corruption(env, std::move(*damage)) == platform::ErrorAction::Quit || exclusive) {
      return nullptr;
    }
  }
  // decode_header made sure that the header fits in the file, so the difference is not negative. A
  // trailing end byte or partial record disappears in the division.
  uint64_t by_length = static_cast<uint64_t>(size - header.header_length) / header.record_length;
  // Leaves room for count + 1, the record number that stands for end of file.
  if (by_length > UINT32_MAX - 1) by_length = UINT32_MAX - 1;
  // Exclusive: the larger count, so records a crashed shared append left uncounted stay.
  header.record_count = static_cast<uint32_t>(by_length);
  std::string a = alias.empty() ? std::string() : platform::upper_ascii(platform::trimmed(alias));
  // Without a usable alias the file name serves, from the last slash to the first dot after it:
  // "data/cust.dbf" gives CUST.
  if (a.empty()) {
    size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    a = platform::upper_ascii(platform::trimmed(base.substr(0, base.find('.'))));
  }
  auto table = std::make_unique<DbfTable>(env, std::move(file), path, a, exclusive,
                                          std::move(header), options);
  // The constructor leaves the table at end of file; this moves it to the first record that is not
  // deleted.
  table->go_top();
  return table;
}

DbfTable::DbfTable(TableEnv& env, std::unique_ptr<platform::File> file, std::string path,
                   std::string alias, bool exclusive, dbf::Header header, const DbfOptions& options)
    : env_(env),
      file_(std::move(file)),
      path_(std::move(path)),
      alias_(std::move(alias)),
      exclusive_(exclusive),
      header_(std::move(header)),
      options_(options) {
  // Must come before set_eof, which derives its record number from count_.
  count_ = header_.record_count;
  opened_stamp_ = env_.next_stamp();
  set_eof();
}

// Stamps only grow: the later of the opening and the last write names the state.
uint64_t DbfTable::state_stamp() const { return std::max(opened_stamp_, env_.last_write(path_)); }

DbfTable::~DbfTable() {
  // Normally flushed already by whoever closed it; what is left is finished without asking
  // anyone (a destructor cannot take the operator's Quit).
  QuietErrors quiet(env_);
  // The header and end byte are written and the indexes dropped while the table's locks are still
  // held; the file itself goes last, with the members.
  flush();
  indexes_.clear();
  unlock();
}

// --- errors -----------------------------------------------------------------------------------

bool DbfTable::fail(int code, const std::string& description, const std::string& operation,
                    bool can_retry, const platform::FileError& cause) {
  // True means that the same operation should be tried again, so writers can loop on it. Any other
  // answer of the operator ends the attempt.
  return env_.raise(tables_error(code, description, operation, can_retry, cause)) ==
         platform::ErrorAction::Retry;
}

// Returns false whatever the operator answers, so that load can hand the result straight on.
bool DbfTable::corrupt(uint64_t offset, const std::string& why) {
  report_corruption(env_, {path_, offset, why});
  return false;
}

// --- fields -----------------------------------------------------------------------------------

// Field names are stored in upper case; the name asked for is matched trimmed and without regard
// to the case of ASCII letters, with no copy of it made (every field read by name comes here).
int DbfTable::field_index(std::string_view name) const {
  const std::string_view n = platform::trimmed(name);
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    const std::string& field = header_.fields[i].name;
    // The sizes are compared first because std::equal reads as many characters of the field name
    // as the wanted name has.
    if (field.size() == n.size() &&
        std::equal(n.begin(), n.end(), field.begin(),
                   [](char a, char b) { return platform::upper_ascii(a) == b; })) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// An unknown name raises an error and yields an empty Value. replace and append_record call this
// just for that message.
Value DbfTable::get(std::string_view name) {
  int f = field_index(name);
  if (f < 0) {
    platform::RuntimeError e;
    e.subsystem = platform::kBaseSubsystem;
    e.code = platform::base_error::kNoSuchVariable;
    e.description = "Variable does not exist";
    e.operation = platform::upper_ascii(platform::trimmed(name));
    env_.raise(e);
    return Value{};
  }
  return get(f);
}

Value DbfTable::get(int field) const {
  // A number out of range gives an empty Value without an error, unlike an unknown name. At end of
  // file the record is all blanks, so the fields decode from blanks.
  if (field < 0 || static_cast<size_t>(field) >= header_.fields.size()) return Value{};
  const FieldDef& f = header_.fields[static_cast<size_t>(field)];
  return decode_field(f,
                      std::string_view(record_).substr(header_.offsets[static_cast<size_t>(field)],
                                                       static_cast<size_t>(f.length)));
}

std::string DbfTable::raw(int field) const {
  if (field < 0 || static_cast<size_t>(field) >= header_.fields.size()) return std::string();
  return record_.substr(header_.offsets[static_cast<size_t>(field)],
                        static_cast<size_t>(header_.fields[static_cast<size_t>(field)].length));
}

// At end of file there is no record to be deleted, so the answer is false.
bool DbfTable::deleted() const { return !eof_ && !record_.empty() && record_[0] == dbf::kDeleted; }

// --- reading records --------------------------------------------------------------------------

uint32_t DbfTable::refresh_count() {
  // Other stations can append at any time, so a shared table counts from the file length: a header
  // of 130 and records of 50 in a file of 281 bytes give 151 / 50 = 3. Under exclusive use count_
  // is kept by append_record and zap alone.
  if (!exclusive_) {
    int64_t size = file_->size();
    // A size that failed or is shorter than the header leaves the old count standing.
    if (size >= header_.header_length) {
      uint64_t n = static_cast<uint64_t>(size - header_.header_length) / header_.record_length;
      count_ = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX - 1));
    }
  }
  return count_;
}

uint32_t DbfTable::record_count() { return refresh_count(); }

// Fills record_ with record r, which must lie in 1..count_, and leaves the position alone; callers
// set recno_ afterwards. Fresh reads the record from the file, Window accepts bytes read earlier.
// `forward` only decides on which side of r a new window extends.
bool DbfTable::load(uint32_t r, Read how, bool forward) {
  const size_t rl = header_.record_length;
  // Records count from 1. With a header of 130 and records of 50, record 3 starts at 230. The
  // product is taken in 64 bits because it can pass 4 GB.
  const uint64_t offset = header_.header_length + static_cast<uint64_t>(r - 1) * rl;
  // No other station can write to an exclusively opened table, so the window cannot go stale
  // behind our back.
  if (exclusive_) how = Read::Window;
  if (how == Read::Window) {
    if (r < window_first_ || r >= window_first_ + window_records_) {
      uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, kWindowBytes / rl));
      // Going forward the window starts at r, going backward it ends there. With records of 50
      // bytes a window holds 1310, so going back from record 2000 it covers 691 to 2000.
      uint32_t first = forward ? r : (r > per ? r - per + 1 : 1);
      uint32_t n = std::min<uint32_t>(per, count_ - first + 1);
      window_.resize(static_cast<size_t>(n) * rl);
      int64_t got = file_->read_at(header_.header_length + static_cast<uint64_t>(first - 1) * rl,
                                   window_.data(), window_.size());
      window_first_ = first;
      // Only whole records count; a short read may still contain the one that was asked for.
      window_records_ = got < 0 ? 0 : static_cast<uint32_t>(static_cast<size_t>(got) / rl);
      if (r >= window_first_ + window_records_) {
        // An empty window makes the next call read again instead of relying on this failed read.
        window_records_ = 0;
        if (got < 0) {
          fail(error_code::kReadFailed, "Read error", path_, false, file_->last_error());
          return false;
        }
        return corrupt(offset, "record " + std::to_string(r) + " cut short by the end of the file");
      }
    }
    record_.assign(window_, static_cast<size_t>(r - window_first_) * rl, rl);
    return true;
  }
  record_.resize(rl);
  int64_t got = file_->read_at(offset, record_.data(), rl);
  if (got != static_cast<int64_t>(rl)) {
    // A partly read record must not remain in the buffer, so it becomes blank.
    record_.assign(rl, ' ');
    if (got < 0) {
      fail(error_code::kReadFailed, "Read error", path_, false, file_->last_error());
      return false;
    }
    return corrupt(offset, "record " + std::to_string(r) + " cut short by the end of the file");
  }
  // The window gets the newer bytes too; otherwise a later Window read would bring back the older
  // ones.
  if (r >= window_first_ && r < window_first_ + window_records_) {
    window_.replace(static_cast<size_t>(r - window_first_) * rl, rl, record_);
  }
  return true;
}

// End of file is a blank record numbered one past the last, so field reads still have a full
// buffer to work on. bof_ is left alone; callers that need it set it afterwards.
void DbfTable::set_eof() {
  recno_ = count_ + 1;
  eof_ = true;
  record_.assign(header_.record_length, ' ');
  cursor_synced_ = false;
}

// Returns the first record from r on that is not deleted, already loaded, or 0 when there is none
// or a read failed. Going back from record 1 gives 0, which ends the loop.
uint32_t DbfTable::visible_from(uint32_t r, bool forward, Read how) {
  while (r >= 1 && r <= count_) {
    if (!load(r, how, forward)) return 0;
    if (record_[0] != dbf::kDeleted) return r;
    // Only the first record is read the way the caller asked; a run of deleted ones after it is
    // passed through the window, without a read for each.
    how = Read::Window;
    r = forward ? r + 1 : r - 1;
  }
  return 0;
}

// Copies raw records, deleted ones included, without moving the position or touching record_. A
// request past the end is cut: of 100 records, 20 from number 95 become 6. A failed read gives 0.
uint32_t DbfTable::read_records(uint32_t first, uint32_t count, std::string* out) {
  const size_t rl = header_.record_length;
  refresh_count();
  // This must precede the next line: for a `first` past the end the subtraction there can wrap
  // around, and a count of 0 keeps the minimum at 0.
  if (first < 1 || first > count_) count = 0;
  count = std::min<uint32_t>(count, count_ - first + 1);
  out->resize(static_cast<size_t>(count) * rl);
  if (count == 0) return 0;
  const int64_t got = file_->read_at(header_.header_length + static_cast<uint64_t>(first - 1) * rl,
                                     out->data(), out->size());
  const uint32_t whole = got < 0 ? 0 : static_cast<uint32_t>(static_cast<size_t>(got) / rl);
  out->resize(static_cast<size_t>(whole) * rl);
  return whole;
}

// --- navigation -------------------------------------------------------------------------------

bool DbfTable::land(uint32_t r) {
  // Takes the result of visible_from or index_visible, so record_ already holds record r and only
  // the position is left to set. 0 means that nothing was found.
  if (r == 0) {
    set_eof();
    return false;
  }
  recno_ = r;
  eof_ = false;
  bof_ = false;
  // After an index move the cursor stands on this very entry. In record order the flag is not
  // consulted, and set_order clears it before an index takes over.
  cursor_synced_ = true;
  return true;
}

// Steps the controlling index from the entry for r to the first one whose record exists and is not
// deleted. The cursor stops on the entry returned, which land relies on.
uint32_t DbfTable::index_visible(uint32_t r, bool forward) {
  Index* idx = controlling();
  while (r != 0) {
    // An entry may point past the count we know because another station has just appended. If the
    // record is still missing after a refresh, the entry is passed over.
    if (r > count_) refresh_count();
    if (r <= count_) {
      if (!load(r, Read::Fresh)) return 0;
      if (record_[0] != dbf::kDeleted) return r;
    }
    r = forward ? idx->next() : idx->prev();
  }
  return 0;
}

// Brings the index cursor back to the current record before a step. go_to and the change methods
// leave it elsewhere, and next or prev would continue from the wrong place.
bool DbfTable::sync_cursor() {
  if (cursor_synced_ || eof_) return true;
  Index* idx = controlling();
  std::string key = idx->key_of(*this);
  // Both key and record number are given, since several records can share one key.
  if (!idx->position(key, recno_)) {
    // The record's key is not in the index (changed by a program that does not keep this index):
    // continue from where its key would be.
    bool exact = false;
    idx->seek(key, &exact);
  }
  cursor_synced_ = true;
  return true;
}

// Moves to the first visible record in the current order. The result is true even for a table with
// nothing to show; that case is told by end of file and bof_ being set together.
bool DbfTable::go_top() {
  found_ = false;
  bof_ = false;
  // Dropping the window makes a shared table read again what other stations may have changed.
  if (!exclusive_) window_records_ = 0;
  refresh_count();
  uint32_t r = 0;
  if (Index* idx = controlling()) {
    r = index_visible(idx->first(), true);
  } else {
    r = visible_from(1, true, Read::Fresh);
  }
  if (!land(r)) bof_ = true;
  return true;
}

// The mirror image of go_top: the search runs backward from the last entry or record. With a count
// of 0 visible_from returns 0 without reading.
bool DbfTable::go_bottom() {
  found_ = false;
  bof_ = false;
  if (!exclusive_) window_records_ = 0;
  refresh_count();
  uint32_t r = 0;
  if (Index* idx = controlling()) {
    r = index_visible(idx->last(), false);
  } else {
    r = visible_from(count_, false, Read::Fresh);
  }
  if (!land(r)) bof_ = true;
  return true;
}

// Unlike the other moves this one also lands on a deleted record, which is how such a record can
// be reached for recall.
bool DbfTable::go_to(uint32_t record) {
  found_ = false;
  bof_ = false;
  if (!exclusive_) window_records_ = 0;
  refresh_count();
  if (record < 1 || record > count_) {
    set_eof();
    bof_ = count_ == 0;
    return false;
  }
  if (!load(record, Read::Fresh)) {
    set_eof();
    return false;
  }
  recno_ = record;
  eof_ = false;
  // The index was not moved; sync_cursor finds the entry if a skip follows.
  cursor_synced_ = false;
  return true;
}

bool DbfTable::skip(int64_t count) {
  found_ = false;
  // A skip of 0 stays in place but reads the record again, picking up changes made by others.
  if (count == 0) {
    if (!eof_) load(recno_, Read::Fresh);
    return true;
  }
  Index* idx = controlling();
  if (count > 0) {
    bof_ = false;
    // Reaching end of file stops the loop, so a count that is too large does no further work.
    for (int64_t i = 0; i < count && !eof_; ++i) {
      uint32_t r;
      if (idx) {
        sync_cursor();
        r = index_visible(idx->next(), true);
      } else {
        // At the last known record the count is looked up again, so records appended meanwhile are
        // found.
        if (recno_ + 1 > count_) refresh_count();
        r = visible_from(recno_ + 1, true, Read::Window);
      }
      land(r);
    }
    return true;
  }
  // A step back from end of file goes to the last visible record, not to one before it.
  for (int64_t i = 0; i < -count; ++i) {
    uint32_t from = recno_;
    bool was_eof = eof_;
    uint32_t r;
    if (idx) {
      if (was_eof) {
        refresh_count();
        r = index_visible(idx->last(), false);
      } else {
        sync_cursor();
        r = index_visible(idx->prev(), false);
      }
    } else {
      if (was_eof) refresh_count();
      r = visible_from(was_eof ? count_ : recno_ - 1, false, Read::Window);
    }
    if (r == 0) {
      // Before the first visible record: stay where we were (or on the first one) with BOF.
      if (was_eof) {
        set_eof();
      } else {
        // The search has loaded other records into record_. From record 3 with 1 and 2 deleted,
        // the buffer holds record 1 by now, so record 3 is read back.
        load(from, Read::Fresh);
        recno_ = from;
        // The index cursor has run past its first entry and no longer stands on this record.
        cursor_synced_ = false;
      }
      bof_ = true;
      return true;
    }
    land(r);
  }
  return true;
}

// --- changes ----------------------------------------------------------------------------------

bool DbfTable::can_change(const char* operation) {
  // Exclusive use, a table lock or a lock on the current record permits a change. Without one an
  // error is raised and no lock is attempted.
  if (exclusive_ || table_locked_ || locked_records_.count(recno_) != 0) return true;
  fail(error_code::kLockRequired, "Lock required", path_ + ": " + operation);
  return false;
}

// Stores record_ at the place of recno_, trying again as long as the operator answers Retry.
// Whether the change is permitted is for the caller to check.
bool DbfTable::write_record() {
  const size_t rl = header_.record_length;
  uint64_t offset = header_.header_length + static_cast<uint64_t>(recno_ - 1) * rl;
  while (!file_->write_at(offset, record_.data(), rl)) {
    if (!fail(error_code::kWriteFailed, "Write error", path_, true, file_->last_error())) {
      return false;
    }
  }
  // Keeps the window equal to the file, or later Window reads would show the old record.
  if (recno_ >= window_first_ && recno_ < window_first_ + window_records_) {
    window_.replace(static_cast<size_t>(recno_ - window_first_) * rl, rl, record_);
  }
  // flush looks at this flag to see whether the header and end byte need finishing.
  if (exclusive_) changed_ = true;
  env_.note_write(path_);
  return true;
}

// Writes today's date and count_ into the first 12 bytes, leaving the field descriptors alone.
// count_ must be right before the call; a shared append makes sure of that under the header lock.
bool DbfTable::write_header_prefix() {
  int64_t today = env_.clock().today();
  platform::ymd_from_julian(today, &header_.year, &header_.month, &header_.day);
  header_.record_count = count_;
  std::string prefix = dbf::encode_header_prefix(header_);
  while (!file_->write_at(0, prefix.data(), prefix.size())) {
    if (!fail(error_code::kWriteFailed, "Write error", path_, true, file_->last_error())) {
      return false;
    }
  }
  env_.note_write(path_);
  return true;
}

bool DbfTable::replace(std::string_view name, const Value& value) {
  int f = field_index(name);
  if (f < 0) {
    get(name);  // reports the missing field
    return false;
  }
  if (eof_) return false;
  if (!can_change("replace")) return false;
  const FieldDef& field = header_.fields[static_cast<size_t>(f)];
  std::string bytes;
  EncodeResult result = encode_field(field, value, &bytes);
  // Leaves before anything has changed: neither the buffer, the file nor an index.
  if (result == EncodeResult::TypeMismatch) {
    fail(error_code::kDataType, "Data type error", field.name);
    return false;
  }
  std::vector<std::string> old_keys;
  // The old keys have to be taken before the buffer changes, since key_of computes them from the
  // record and change_key needs them to find the old entries.
  for (auto& idx : indexes_) old_keys.push_back(idx->key_of(*this));
  record_.replace(header_.offsets[static_cast<size_t>(f)], bytes.size(), bytes);
  // The record is written before its keys change; if the write fails, the indexes are left as they
  // were.
  bool ok = write_record();
  for (size_t i = 0; ok && i < indexes_.size(); ++i) {
    std::string key = indexes_[i]->key_of(*this);
    if (key != old_keys[i]) {
      ok = indexes_[i]->change_key(old_keys[i], key, recno_);
      cursor_synced_ = false;
    }
  }
  // A value that is too wide has still been stored in its encoded form; the error comes after the
  // write and the index updates.
  if (result == EncodeResult::TooWide) {
    fail(error_code::kDataWidth, "Data width error", field.name);
    return false;
  }
  return ok;
}

// One write of the record for all the values, when that stores what replace would store field
// after field: the record is current and may be changed, every value is stored as it is (no type
// or width error to report) and no index key changes. Otherwise replace does each in turn, with
// its messages and index updates (an index keeps the same pages only when it sees the same
// changes in the same order).
bool DbfTable::replace_fields(const FieldValues& values) {
  if (values.empty()) return true;
  // is_locked is also true for exclusive use and a table lock, and unlike can_change it raises no
  // error.
  const bool may_change = !eof_ && is_locked(recno_);
  std::vector<std::string> old_keys;
  if (may_change) {
    for (auto& idx : indexes_) old_keys.push_back(idx->key_of(*this));
  }
  const std::string before = may_change ? record_ : std::string();
  bool whole = may_change;
  for (size_t i = 0; whole && i < values.size(); ++i) {
    const int f = field_index(values[i].first);
    std::string bytes;
    whole = f >= 0 && encode_field(header_.fields[static_cast<size_t>(f)], values[i].second,
                                   &bytes) == EncodeResult::Ok;
    // The values are tried out in the buffer itself, so that key_of below sees the record as it
    // would be after all of them.
    if (whole) record_.replace(header_.offsets[static_cast<size_t>(f)], bytes.size(), bytes);
  }
  for (size_t i = 0; whole && i < indexes_.size(); ++i) {
    whole = indexes_[i]->key_of(*this) == old_keys[i];
  }
  // A failed write that the error handler let pass is made once more: field after field, a later
  // field's write would have stored the record whole again.
  if (whole) return write_record() || (values.size() > 1 && write_record());
  // replace takes its old keys from the buffer, so the original bytes must be back before the
  // fields are done one by one.
  if (may_change) record_ = before;
  return Table::replace_fields(values);
}

// Changes only the deletion byte. The index entries stay, and index_visible passes over the record
// from then on; the position remains on it.
bool DbfTable::delete_record() {
  if (eof_ || !can_change("delete")) return false;
  record_[0] = dbf::kDeleted;
  return write_record();
}

// Needs no index work because delete_record left the entries in place.
bool DbfTable::recall() {
  if (eof_ || !can_change("recall")) return false;
  record_[0] = dbf::kLive;
  return write_record();
}

// Reads the count from the file, not from header_, because other stations rewrite it with each
// append. The caller holds the header lock, so no append changes it between this check and the new
// record.
bool DbfTable::counted_records_present() {
  uint8_t counted[4];
  if (file_->read_at(dbf::kOffRecordCount, counted, sizeof counted) !=
      static_cast<int64_t>(sizeof counted)) {
    fail(error_code::kReadFailed, "Read error", path_, false, file_->last_error());
    return false;
  }
  auto damage =
      missing_records(path_, header_, span_of(*file_, header_, dbf::get32(counted)), false);
  if (!damage) return true;
  report_corruption(env_, std::move(*damage));
  return false;
}

bool DbfTable::append_blank() { return append_record({}); }

bool DbfTable::append_record(const FieldValues& values) {
  found_ = false;
  const LockRange header_lock = header_lock_range(options_.positions);
  if (!exclusive_) {
    // Waiting is acceptable here because an appending station gives this lock back once its record
    // and header are written. After an error, Retry asks for the lock again.
    while (!file_->lock(header_lock.offset, header_lock.length, platform::LockKind::Exclusive,
                        platform::LockWait::UntilGranted)) {
      if (!fail(error_code::kWriteFailed, "Lock error", path_ + ": append", true,
                file_->last_error())) {
        return false;
      }
    }
    if (!counted_records_present()) {
      file_->unlock(header_lock.offset, header_lock.length);
      return false;
    }
    refresh_count();
    uint32_t r = count_ + 1;
    // A table lock already covers changes to every record, as can_change and is_locked see it, so
    // no record lock is taken.
    if (!table_locked_) {
      release_record_locks();
      LockRange rec = record_lock_range(options_.positions, r);
      // Waiting here would hold up all other appends, which need the header lock we hold. A
      // refusal is told by the network-error flag; the record locks held before are gone by then.
      if (!file_->lock(rec.offset, rec.length, platform::LockKind::Exclusive,
                       platform::LockWait::FailAtOnce)) {
        file_->unlock(header_lock.offset, header_lock.length);
        env_.set_neterr(true);
        return false;
      }
      locked_records_.insert(r);
    }
  }
  // The new record starts where the counted ones end, so its first byte replaces an end byte if
  // there is one.
  count_ += 1;
  recno_ = count_;
  eof_ = false;
  bof_ = false;
  // Blanks also set the deletion byte to live and leave each field without a value blank.
  record_.assign(header_.record_length, ' ');
  // The values go into the record before its one write: a stop never leaves it half filled.
  std::vector<std::string_view> unknown, mismatched, too_wide;
  for (const auto& [name, value] : values) {
    const int f = field_index(name);
    // Faulty values do not stop the append. Their names are collected and reported once the header
    // lock is released, so no other station waits while the operator answers.
    if (f < 0) {
      unknown.push_back(name);
      continue;
    }
    const FieldDef& field = header_.fields[static_cast<size_t>(f)];
    std::string bytes;
    const EncodeResult result = encode_field(field, value, &bytes);
    if (result == EncodeResult::TypeMismatch) {
      mismatched.push_back(field.name);
      continue;
    }
    record_.replace(header_.offsets[static_cast<size_t>(f)], bytes.size(), bytes);
    if (result == EncodeResult::TooWide) too_wide.push_back(field.name);
  }
  bool ok = write_record() && write_header_prefix();
  // Released on success and failure alike; the lock on the new record stays.
  if (!exclusive_) file_->unlock(header_lock.offset, header_lock.length);
  if (!ok) {
    // Nothing usable was added: a shared reader counts the file length, which is what it was or
    // ends in a partial record (not counted); exclusive use goes back to the old count.
    count_ -= 1;
    refresh_count();
    set_eof();
    return false;
  }
  // Every index gets its key even if an earlier insert failed.
  for (auto& idx : indexes_) {
    if (!idx->insert(idx->key_of(*this), recno_)) ok = false;
  }
  cursor_synced_ = false;
  // The record stands; its value errors are reported as replace reports them.
  for (std::string_view name : unknown) get(name);
  for (std::string_view name : mismatched)
    fail(error_code::kDataType, "Data type error", std::string(name));
  for (std::string_view name : too_wide)
    fail(error_code::kDataWidth, "Data width error", std::string(name));
  // Errors in the values do not make this false, unlike in replace; here it reports a failed index
  // insert.
  return ok;
}

// Gives the current record an entry in each index that lacks one and leaves existing entries
// alone.
bool DbfTable::add_missing_keys() {
  if (eof_) return false;
  bool ok = true;
  for (auto& idx : indexes_) {
    const std::string key = idx->key_of(*this);
    // insert stands before `ok` so that it runs even after an earlier index has failed.
    if (!idx->position(key, recno_)) ok = idx->insert(key, recno_) && ok;
  }
  cursor_synced_ = false;
  return ok;
}

// --- locks ------------------------------------------------------------------------------------

void DbfTable::release_record_locks() {
  // The ranges are computed again from the same options_.positions that were used for locking, so
  // the same bytes are released.
  for (uint32_t r : locked_records_) {
    LockRange rec = record_lock_range(options_.positions, r);
    file_->unlock(rec.offset, rec.length);
  }
  locked_records_.clear();
}

// Holds one record at a time: the earlier locks go before the new one is tried, so a refusal
// leaves no record locked. A record that is already covered is only read again.
bool DbfTable::lock_record() {
  if (exclusive_) return !eof_;
  if (eof_) return false;
  if (!table_locked_ && locked_records_.count(recno_) == 0) {
    release_record_locks();
    LockRange rec = record_lock_range(options_.positions, recno_);
    if (!file_->lock(rec.offset, rec.length, platform::LockKind::Exclusive,
                     platform::LockWait::FailAtOnce)) {
      return false;
    }
    locked_records_.insert(recno_);
  }
  // What another station wrote before we got the lock.
  return load(recno_, Read::Fresh);
}

bool DbfTable::lock_table() {
  if (exclusive_) return true;
  if (!table_locked_) {
    // As in lock_record, the old locks go first, and a refused table lock leaves this table
    // without any.
    release_record_locks();
    LockRange t = table_lock_range(options_.positions);
    if (!file_->lock(t.offset, t.length, platform::LockKind::Exclusive,
                     platform::LockWait::FailAtOnce)) {
      return false;
    }
    table_locked_ = true;
  }
  // The current record may have been changed by another station before the lock was granted.
  if (!eof_) load(recno_, Read::Fresh);
  return true;
}

void DbfTable::unlock() {
  if (exclusive_) return;
  release_record_locks();
  if (table_locked_) {
    LockRange t = table_lock_range(options_.positions);
    file_->unlock(t.offset, t.length);
    table_locked_ = false;
  }
}

// Tells whether this table object may change the record. A lock held by another station does not
// show here.
bool DbfTable::is_locked(uint32_t record) const {
  return exclusive_ || table_locked_ || locked_records_.count(record) != 0;
}

// --- indexes ----------------------------------------------------------------------------------

bool DbfTable::add_index(std::unique_ptr<Index> index) {
  // A null index means that opening or creating it failed; the list stays as it was. Otherwise the
  // table owns the index from here on, without making it the controlling one.
  if (!index) return false;
  indexes_.push_back(std::move(index));
  cursor_synced_ = false;
  return true;
}

bool DbfTable::open_index(std::string_view name) {
  std::string path = platform::normalize_file_name(with_extension(name, ".ntx"));
  return attach_index(open_ntx(env_, path, *this, exclusive_));
}

bool DbfTable::attach_index(std::unique_ptr<Index> index) {
  if (!add_index(std::move(index))) return false;
  // The first index attached takes control and moves the table to its top. Later ones are kept up
  // to date but leave order and position alone.
  if (order_ == 0 && indexes_.size() == 1) {
    order_ = 1;
    go_top();
  }
  return true;
}

bool DbfTable::create_index(std::string_view name, std::string_view expression) {
  std::string path = platform::normalize_file_name(with_extension(name, ".ntx"));
  if (!add_index(create_ntx(env_, path, expression, *this, exclusive_))) return false;
  // Unlike an opened index, a newly created one takes control even if others are attached.
  order_ = static_cast<int>(indexes_.size());
  go_top();
  return true;
}

void DbfTable::close_indexes() {
  indexes_.clear();
  order_ = 0;
  cursor_synced_ = false;
}

// Orders count from 1, with 0 for record order; a number out of range changes nothing. The current
// record stays, and the next skip goes on from its place in the new order.
bool DbfTable::set_order(int order) {
  if (order < 0 || order > index_count()) return false;
  order_ = order;
  cursor_synced_ = false;
  return true;
}

bool DbfTable::seek(std::string_view key, bool soft) {
  found_ = false;
  Index* idx = controlling();
  if (!idx) {
    fail(1201, "Work area not indexed", path_ + ": seek");
    return false;
  }
  bof_ = false;
  refresh_count();
  bool exact = false;
  // `first` may belong to a deleted record, so the match has to be judged again if index_visible
  // moves on.
  uint32_t first = idx->seek(key, &exact);
  uint32_t r = index_visible(first, true);
  // If the SMITH found first is deleted and another SMITH follows, the match stands; if SMYTHE
  // follows, it does not. The wanted key is cut to the key length because no stored key is longer.
  if (r != 0 && r != first) {
    std::string want(key.substr(0, static_cast<size_t>(idx->key_length())));
    exact = idx->cursor_key().compare(0, want.size(), want) == 0;
  }
  // Without an exact match, soft keeps the entry reached; otherwise the table goes to end of file.
  if (r == 0 || (!exact && !soft)) {
    set_eof();
    return false;
  }
  land(r);
  // A soft landing moves to a record but still returns false; callers tell it from a failure by
  // end of file.
  found_ = exact;
  return found_;
}

// Computed from the record, not read from the index, so it holds even when the cursor stands
// elsewhere.
std::string DbfTable::current_key() {
  Index* idx = controlling();
  if (!idx || eof_) return std::string();
  return idx->key_of(*this);
}

// --- whole-table operations -------------------------------------------------------------------

bool DbfTable::locate(const Condition& condition) {
  // Visits the visible records in the current order; an empty condition accepts the first. found_
  // is set only on a match, because go_top and skip clear it.
  go_top();
  while (!eof_) {
    if (!condition || condition(*this)) {
      found_ = true;
      return true;
    }
    skip(1);
  }
  found_ = false;
  return false;
}

// Copies the visible records that meet the condition, in the current order, so a controlling index
// sorts the copy. The position ends at end of file.
bool DbfTable::copy_to(std::string_view name, const Condition& condition) {
  std::string path = platform::normalize_file_name(with_extension(name, ".dbf"));
  // The source is still being read while the copy is written, so the two must be different files.
  if (platform::same_file_name(path, path_)) {
    fail(error_code::kCreateFailed, "Create error", path + " (copy onto itself)");
    return false;
  }
  std::unique_ptr<platform::File> out;
  for (;;) {
    platform::OpenStatus status;
    out = env_.fs().open(path, platform::OpenMode::Create, platform::Share::Exclusive, &status);
    if (out) break;
    if (!fail(error_code::kCreateFailed, "Create error", path, true, env_.fs().last_error())) {
      return false;
    }
  }
  dbf::Header h = header_;
  h.version = dbf::kVersionPlain;
  for (const FieldDef& f : h.fields) {
    if (f.type == 'M') h.version = 0x83;
  }
  // The source header may be longer than its fields need, so the length is worked out afresh. The
  // record layout stays the same, and records are copied byte for byte.
  h.header_length = static_cast<uint16_t>(dbf::kHeaderSize + dbf::kFieldSize * h.fields.size() + 2);
  int64_t today = env_.clock().today();
  platform::ymd_from_julian(today, &h.year, &h.month, &h.day);
  h.record_count = 0;
  uint64_t position = h.header_length;
  std::string chunk;
  bool ok = true;
  auto write = [&](const std::string& bytes, uint64_t at) {
    while (!out->write_at(at, bytes.data(), bytes.size())) {
      if (!fail(error_code::kWriteFailed, "Write error", path, true, out->last_error())) {
        return false;
      }
    }
    return true;
  };
  go_top();
  while (!eof_ && ok) {
    if (!condition || condition(*this)) {
      chunk += record_;
      chunk[chunk.size() - record_.size()] = dbf::kLive;
      ++h.record_count;
      if (chunk.size() >= kCopyChunk) {
        ok = write(chunk, position);
        // Moves past the chunk just written; this has to happen before the chunk is cleared.
        position += chunk.size();
        chunk.clear();
      }
    }
    skip(1);
  }
  chunk.push_back(static_cast<char>(dbf::kEndOfFile));
  // The header goes in last, because the record count is known only now.
  ok = ok && write(chunk, position) && write(dbf::encode_header(h), 0);
  // A copy that replaces a table must be whole: an error the close reports spoils it too.
  if (ok && !out->close()) {
    fail(error_code::kWriteFailed, "Write error", path, false, out->last_error());
    ok = false;
  }
  // The file must be closed before a failed copy is removed.
  out.reset();
  env_.note_write(path);
  if (!ok) env_.fs().remove(path);
  return ok;
}

bool DbfTable::zap() {
  if (!exclusive_) {
    fail(error_code::kExclusiveRequired, "Exclusive required", path_ + ": zap");
    return false;
  }
  // The window holds records that are about to vanish.
  window_records_ = 0;
  // Must be 0 before write_header_prefix, which stores count_ in the header.
  count_ = 0;
  char end = static_cast<char>(dbf::kEndOfFile);
  env_.note_write(path_);
  bool ok = file_->truncate(header_.header_length) &&
            file_->write_at(header_.header_length, &end, 1) && write_header_prefix();
  if (!ok)
    fail(error_code::kWriteFailed, "Write error", path_ + ": zap", false, file_->last_error());
  changed_ = true;
  set_eof();
  bof_ = true;
  // Every index of the table is rebuilt empty.
  std::vector<std::pair<std::string, std::string>> rebuild;
  // Paths and expressions are saved first, since clearing the list destroys the indexes that hold
  // them.
  for (auto& idx : indexes_) rebuild.emplace_back(idx->path(), idx->expression());
  int order = order_;
  indexes_.clear();
  order_ = 0;
  for (auto& [path, expression] : rebuild) {
    add_index(create_ntx(env_, path, expression, *this, exclusive_));
  }
  // An index that could not be made is missing from the list, so the order must not point past its
  // end: order 3 with two indexes rebuilt becomes 2.
  order_ = std::min(order, index_count());
  return ok;
}

// Brings the file to its final form after exclusive changes: header, end byte and nothing behind
// it. Three records of 50 after a header of 130 put the end byte at 280 and make the file 281
// bytes long.
void DbfTable::finish_exclusive() {
  const uint64_t end =
      header_.header_length + static_cast<uint64_t>(count_) * header_.record_length;
  char eof_byte = static_cast<char>(dbf::kEndOfFile);
  if (!write_header_prefix() || !file_->write_at(end, &eof_byte, 1) || !file_->truncate(end + 1)) {
    fail(error_code::kWriteFailed, "Write error", path_, false, file_->last_error());
  }
  // Cleared after a failure as well, so a later flush does not report the same one again.
  changed_ = false;
}

// Lists the table's file and then those of its indexes. The pointers are borrowed and hold only as
// long as the table and these indexes stay open.
void DbfTable::add_files(std::vector<platform::File*>* out) {
  out->push_back(file_.get());
  for (const auto& index : indexes_) {
    if (platform::File* file = index->file()) out->push_back(file);
  }
}

void DbfTable::flush() {
  // A shared table has nothing to finish here: its appends rewrite the header themselves and no
  // end byte is kept.
  if (exclusive_ && changed_) finish_exclusive();
}

}  // namespace rd::tables
