// One open dBASE III table in a work area, with its list of NTX indexes: navigation in record or
// index order, field reads and replaces, append, delete mark, record and table locks, seek, locate,
// copy and zap. Every failure that is not one of the two quiet ones (sharing refusal on open,
// failed lock of the new record on append) goes through the general error hook at the failing
// operation; the operation then returns false (Default) or repeats (Retry).
//
// Invariant: deleted records are invisible to every navigation, search and copy.
// Invariant: in shared mode the record count is (file length - header length) / record length.
// Invariant: every open index of the table is current after append and replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/runtime_error.h"
#include "tables/value.h"

namespace rd::tables {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C, N, D, L (M read only)
  int length = 0;    // C up to 65535 (high byte in the decimals byte)
  int decimals = 0;
};

// Where field `field` starts in a stored record: after the deletion flag and the fields before it.
inline size_t field_offset(const std::vector<FieldDef>& fields, int field) {
  size_t offset = 1;
  for (int i = 0; i < field; ++i)
    offset += static_cast<size_t>(fields[static_cast<size_t>(i)].length);
  return offset;
}

class TableEnv;  // file system, clock, error hook and the network-error flag (work_areas.h)

class Table {
 public:
  virtual ~Table() = default;

  virtual const std::string& path() const = 0;  // as opened, normalized
  virtual const std::string& alias() const = 0;
  virtual bool exclusive() const = 0;
  virtual const std::vector<FieldDef>& fields() const = 0;
  // Field number (0-based) of a name, case-insensitive; -1 when the table has no such field.
  virtual int field_index(std::string_view name) const = 0;
  bool has_field(std::string_view name) const { return field_index(name) >= 0; }

  // --- navigation (in the controlling index order, or record order when there is none) -------
  virtual uint32_t record_count() = 0;  // physical records, deleted included
  virtual uint32_t recno() const = 0;   // current record; record_count() + 1 at end of file
  virtual bool eof() const = 0;
  virtual bool bof() const = 0;
  virtual bool go_top() = 0;
  virtual bool go_bottom() = 0;
  virtual bool go_to(uint32_t record) = 0;  // physical positioning (deleted records too)
  virtual bool skip(int64_t count = 1) = 0;
  virtual bool deleted() const = 0;

  // --- fields of the current record ---------------------------------------------------------
  // Reading a missing field is a run-time error ("Variable does not exist") through the hook.
  virtual Value get(std::string_view name) = 0;
  virtual Value get(int field) const = 0;
  std::string get_string(std::string_view name) { return get(name).str; }
  platform::Decimal get_number(std::string_view name) { return get(name).num; }
  int64_t get_date(std::string_view name) { return get(name).julian; }
  bool get_logical(std::string_view name) { return get(name).logical; }
  // Raw stored bytes of a field of the current record.
  virtual std::string raw(int field) const = 0;
  // The current record as stored: the deletion flag, then every field (record length bytes);
  // valid until the next move or change.
  virtual std::string_view record_bytes() const = 0;

  // Writes a field: C padded/cut to its length, N rounded to its decimals (halves away from
  // zero) and "Data width error" with "*" fill when too wide, D as YYYYMMDD, L as T/F.
  // Shared mode: needs the record's lock or the table lock, else "Lock required".
  // Keeps every open index current (old key out, new key in) when a key changes.
  virtual bool replace(std::string_view name, const Value& value) = 0;
  // Append a blank record by the append protocol; it becomes current and (shared) stays locked.
  // False with the network-error flag raised when the new record cannot be locked.
  virtual bool append_blank() = 0;
  // Appends a record holding `values` (every other field blank) like append_blank. The record is
  // written whole in one write, before its keys go into the indexes, so that a stop of the
  // program never leaves it half filled. The result is append_blank's; errors of the values
  // (unknown field, type, width) are reported through the error hook as replace reports them.
  using FieldValues = std::vector<std::pair<std::string, Value>>;
  virtual bool append_record(const FieldValues& values) = 0;
  // Writes several fields of the current record, in order, as replace writes each one; the
  // record as stored ends the same. The table may write them in one write of the record (a stop
  // then leaves all of them or none) when no key of an open index changes.
  virtual bool replace_fields(const FieldValues& values) {
    bool ok = true;
    for (const auto& [name, value] : values) ok = replace(name, value) && ok;
    return ok;
  }
  // Puts the current record's keys into every open index that lacks them: what a stop of the
  // program between a record's write and its index update left out. False when a key could not
  // be added (or the table cannot tell).
  virtual bool add_missing_keys() { return false; }
  virtual bool delete_record() = 0;  // deletion mark (needs the lock like replace)
  virtual bool recall() = 0;

  // --- locks (shared mode only; exclusive mode grants everything) ---------------------------
  virtual bool lock_record() = 0;  // current record, fails at once; re-reads it once granted
  virtual bool lock_table() = 0;   // fails at once
  virtual void unlock() = 0;       // every lock this work area holds on the table
  virtual bool is_locked(uint32_t record) const = 0;

  // --- indexes ------------------------------------------------------------------------------
  // Opens an NTX file (".ntx" added when the name has no extension) and adds it to the list;
  // the first becomes the controlling order.
  virtual bool open_index(std::string_view name) = 0;
  // Builds a new index file from a key expression (replacing any file of that name) and adds it.
  virtual bool create_index(std::string_view name, std::string_view expression) = 0;
  virtual void close_indexes() = 0;
  virtual int index_count() const = 0;
  virtual bool set_order(int order) = 0;  // 1.. = index, 0 = record order
  virtual int order() const = 0;
  // Seek in the controlling index. Soft seek: when the key is not present, positions on the next
  // greater key (or end of file). A value longer than the key is cut; a shorter one finds the
  // first key that begins with it. Returns found().
  virtual bool seek(std::string_view key, bool soft = true) = 0;
  virtual bool found() const = 0;
  // The key value of the current record for the controlling index (empty without one).
  virtual std::string current_key() = 0;

  // --- whole-table operations ---------------------------------------------------------------
  using Condition = std::function<bool(Table&)>;
  // From the top (in the current order), positions on the first visible record meeting the
  // condition; found() tells, else end of file.
  virtual bool locate(const Condition& condition) = 0;
  // Copies the visible records meeting the condition (all when empty) to a new table of the same
  // structure at `name` (".dbf" added). Order: the current order.
  virtual bool copy_to(std::string_view name, const Condition& condition = {}) = 0;
  virtual bool zap() = 0;  // exclusive only
  virtual void flush() = 0;
  // Adds the files of the table and of its open indexes to `out`, for a sync that makes what was
  // written to them survive a power cut (FileSystem::sync_files).
  virtual void add_files(std::vector<platform::File*>* out) { (void)out; }

  // A number naming the table's contents as this process knows them: it changes when the table is
  // opened again or when any table of this process writes to its file, and a number once given is
  // never given again. Writes by other processes do not change it. 0: the table cannot tell, and
  // nothing may be kept on the strength of it.
  virtual uint64_t state_stamp() const { return 0; }
};

}  // namespace rd::tables
