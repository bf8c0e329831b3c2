// What a table needs from one of its index files: the key of a record, key maintenance, and a
// cursor in key order. The NTX implementation takes and releases its own read/update locks around
// each call and keeps its pages current under shared use.
//
// The table (dbf side) drives it: replace computes the old key before and the new key after the
// change and calls change_key (remove + insert) when they differ; append inserts the new record's
// key; index- order navigation moves this cursor and then reads the record it names, passing over
// deleted ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tables/table.h"

namespace rd::tables {

class TableEnv;

class Index {
 public:
  virtual ~Index() = default;
  // The index file, for a sync (Table::add_files); null when it has none.
  virtual platform::File* file() { return nullptr; }
  virtual const std::string& path() const = 0;
  virtual const std::string& expression() const = 0;
  virtual int key_length() const = 0;
  // The key of the table's current record: the stored expression evaluated on its fields,
  // encoded (character bytes, numbers at their width with the negative form, dates as YYYYMMDD)
  // and padded/cut to key_length().
  virtual std::string key_of(const Table& table) = 0;

  virtual bool insert(std::string_view key, uint32_t record) = 0;
  virtual bool remove(std::string_view key, uint32_t record) = 0;
  // A record's key changed from `old_key` to `new_key`: the old entry is removed and the new one
  // inserted. An old key that stays in after a failed removal (reported) keeps the new one out
  // (the record would be in the index twice); an old key that was not there is no obstacle.
  virtual bool change_key(std::string_view old_key, std::string_view new_key, uint32_t record) {
    const bool removed = remove(old_key, record);
    return (removed || !position(old_key, record)) && insert(new_key, record);
  }

  // Cursor moves; each returns the record number the cursor now names, 0 at either end.
  virtual uint32_t first() = 0;
  virtual uint32_t last() = 0;
  virtual uint32_t next() = 0;
  virtual uint32_t prev() = 0;
  // Positions on the first key >= `value` (compared over the value's length, cut to the key
  // length); `exact` tells whether that key begins with `value`. 0 when past the last key.
  virtual uint32_t seek(std::string_view value, bool* exact) = 0;
  // Puts the cursor on the entry (key, record), e.g. after a physical go_to. False if absent.
  virtual bool position(std::string_view key, uint32_t record) = 0;
  // The key under the cursor.
  virtual std::string cursor_key() const = 0;
};

// Opens an existing NTX file for `table` (its expression is compiled against the table's fields).
// Null when it cannot be opened (reported through the error hook; a sharing refusal raises the
// network-error flag).
std::unique_ptr<Index> open_ntx(TableEnv& env, std::string_view path, const Table& table,
                                bool exclusive);
// Builds a new NTX file from the key expression over the table's visible records, replacing any
// file of that name, and opens it.
std::unique_ptr<Index> create_ntx(TableEnv& env, std::string_view path, std::string_view expression,
                                  Table& table, bool exclusive);

}  // namespace rd::tables
