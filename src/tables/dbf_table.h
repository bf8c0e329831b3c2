// DbfTable: the Table of one open dBASE III file, with its NTX indexes.
//
// Reading: the current record is held in `record_`. Sequential skips in record order read through
// a window of consecutive records; in shared mode every other positioning (top, bottom, go to,
// seek, lock) reads the record fresh from the file, and the window is dropped, so a station that
// positions sees what the others wrote.
// Writing: a change writes the whole record in place at once (positioned write). Shared mode
// never rewrites the file whole; exclusive use rewrites the header and puts the end byte after the
// last record (cutting the file there) when the table was changed, at flush and close.
//
// Invariant: recno_ is in 1..count_+1; recno_ == count_+1 exactly when eof_ (record_ blank).
// Invariant: locked_records_ holds the records whose lock bytes this handle holds; while
//            table_locked_ no record lock is taken or released separately (an OFD unlock of a
//            byte inside the table range would punch a hole into the table lock).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tables/dbf_format.h"
#include "tables/index.h"
#include "tables/lock_layout.h"
#include "tables/table.h"

namespace rd::tables {

struct DbfOptions {
  LockPositions positions = LockPositions::Normal;
};

// Opens a table file (name normalized, ".dbf" added when it has no extension). Null on failure:
// a sharing refusal raises the network-error flag; every other failure went through the hook.
std::unique_ptr<Table> open_dbf(TableEnv& env, std::string_view name, std::string_view alias,
                                bool exclusive, const DbfOptions& options = {});

// Adds `extension` (".dbf", ".ntx") when the last path component has none.
std::string with_extension(std::string_view name, std::string_view extension);

class DbfTable : public Table {
 public:
  DbfTable(TableEnv& env, std::unique_ptr<platform::File> file, std::string path, std::string alias,
           bool exclusive, dbf::Header header, const DbfOptions& options);
  ~DbfTable() override;

  const std::string& path() const override { return path_; }
  void add_files(std::vector<platform::File*>* out) override;
  const std::string& alias() const override { return alias_; }
  bool exclusive() const override { return exclusive_; }
  const std::vector<FieldDef>& fields() const override { return header_.fields; }
  int field_index(std::string_view name) const override;

  uint32_t record_count() override;
  uint32_t recno() const override { return recno_; }
  bool eof() const override { return eof_; }
  bool bof() const override { return bof_; }
  bool go_top() override;
  bool go_bottom() override;
  bool go_to(uint32_t record) override;
  bool skip(int64_t count = 1) override;
  bool deleted() const override;

  using Table::get;
  Value get(std::string_view name) override;
  Value get(int field) const override;
  std::string raw(int field) const override;
  std::string_view record_bytes() const override { return record_; }

  bool replace(std::string_view name, const Value& value) override;
  bool replace_fields(const FieldValues& values) override;
  bool append_blank() override;
  bool append_record(const FieldValues& values) override;
  bool add_missing_keys() override;
  bool delete_record() override;
  bool recall() override;

  bool lock_record() override;
  bool lock_table() override;
  void unlock() override;
  bool is_locked(uint32_t record) const override;

  bool open_index(std::string_view name) override;
  bool create_index(std::string_view name, std::string_view expression) override;
  void close_indexes() override;
  int index_count() const override { return static_cast<int>(indexes_.size()); }
  bool set_order(int order) override;
  int order() const override { return order_; }
  bool seek(std::string_view key, bool soft = true) override;
  bool found() const override { return found_; }
  std::string current_key() override;

  bool locate(const Condition& condition) override;
  bool copy_to(std::string_view name, const Condition& condition = {}) override;
  bool zap() override;
  void flush() override;

  uint64_t state_stamp() const override;

  // Reads up to `count` records from `first` as stored (deleted ones too), one after another,
  // into `out`; the number of whole records read, fewer at the end of the file or on a read
  // error. For whole-table passes: one read per block instead of one per record. The current
  // record and position stay as they are.
  uint32_t read_records(uint32_t first, uint32_t count, std::string* out);

  // Adds an index opened elsewhere (tools, tests) to the list, as open_index does.
  bool attach_index(std::unique_ptr<Index> index);

  const dbf::Header& header() const { return header_; }

 private:
  enum class Read { Fresh, Window };
  // Reports a run-time error of this table, with the system's reason `cause` of a failed file
  // call; returns true when the operation should be retried.
  bool fail(int code, const std::string& description, const std::string& operation,
            bool can_retry = false, const platform::FileError& cause = {});
  // Reports damage at `offset` of the file (corruption.h); always false.
  bool corrupt(uint64_t offset, const std::string& why);
  // Record count from the file length (shared) or as kept (exclusive).
  uint32_t refresh_count();
  // Before a shared append, under the header lock: whether the file holds every record its
  // header counts now (missing_records.h); false after reporting the damage or a read error.
  bool counted_records_present();
  // Loads record `r` (1..count_) into record_; false on a read error (reported).
  bool load(uint32_t r, Read how, bool forward = true);
  void set_eof();
  bool write_record();
  bool write_header_prefix();
  bool can_change(const char* operation);
  // Record-order moves over visible records: first visible at or after `r` (forward) or at or
  // before `r` (backward); 0 when none.
  uint32_t visible_from(uint32_t r, bool forward, Read how);
  // Index-order helpers.
  Index* controlling() {
    return order_ > 0 ? indexes_[static_cast<size_t>(order_ - 1)].get() : nullptr;
  }
  bool sync_cursor();
  uint32_t index_visible(uint32_t r, bool forward);
  bool land(uint32_t r);  // positions on r (0 = eof); cursor_synced_ true
  void release_record_locks();
  bool add_index(std::unique_ptr<Index> index);
  void finish_exclusive();

  TableEnv& env_;
  std::unique_ptr<platform::File> file_;
  std::string path_;
  std::string alias_;
  bool exclusive_;
  dbf::Header header_;
  DbfOptions options_;

  uint32_t count_ = 0;
  uint32_t recno_ = 1;
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  std::string record_;

  // Read window (consecutive records first_in_window_.. in window_).
  std::string window_;
  uint32_t window_first_ = 0;
  uint32_t window_records_ = 0;

  std::set<uint32_t> locked_records_;
  bool table_locked_ = false;
  bool changed_ = false;  // exclusive: finish the file at flush/close
  uint64_t opened_stamp_ = 0;

  std::vector<std::unique_ptr<Index>> indexes_;
  int order_ = 0;
  bool cursor_synced_ = false;
};

}  // namespace rd::tables
