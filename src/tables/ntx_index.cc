// NtxIndex and the two ways to get one: open an existing NTX file or build a new one from a key
// expression over a table's records.
#include "tables/ntx_index.h"

#include "tables/corruption.h"
#include "tables/ntx_build.h"
#include "tables/table_errors.h"
#include "tables/work_areas.h"

namespace rd::tables {

// Adapts one ntx::Tree to the table layer's Index interface and turns the faults the tree records
// into errors the operator can answer with Retry. Single tree calls pass through run(), which
// makes the call and hands its result to settle(); that loop reads the fault, reports it and
// repeats the call when allowed. change_key() makes its first tries under one held lock and
// settles them afterwards. Opening yields an index only once file, header and expression are
// accepted, while creating and rebuilding share collect_keys() and write_new_file(). The tree
// refers to the file, so file_ is declared first and destroyed last.
NtxIndex::NtxIndex(TableEnv& env, std::string path, std::unique_ptr<platform::File> file,
                   std::unique_ptr<ntx::Tree> tree, std::unique_ptr<KeyExpression> expression)
    : env_(env),
      path_(std::move(path)),
      file_(std::move(file)),
      tree_(std::move(tree)),
      expression_(std::move(expression)) {}

// Length and decimals come from the file's header, not from the expression, so the key has the
// same width and number format as the keys already stored.
std::string NtxIndex::key_of(const Table& table) {
  const ntx::Header& h = tree_->header();
  return expression_->key([&](int field) { return table.get(field); }, h.key_length, h.decimals);
}

// True means that the call is to be repeated. Corruption has its own report and gives false, since
// the same bytes would be read again; read, write and lock faults depend on the operator's answer.
// can_retry is only passed along with the error, so the caller must itself refuse to repeat a
// finished change.
bool NtxIndex::report(bool can_retry) {
  const std::string& why = tree_->error();
  switch (tree_->fault()) {
    case ntx::Fault::None:
      return false;
    case ntx::Fault::Corrupt:
      report_corruption(env_, {path_, tree_->error_offset(), why});
      return false;
    case ntx::Fault::Read:
      return env_.raise(tables_error(error_code::kReadFailed, "Read error",
                                     path_ + " (" + why + ")", can_retry, tree_->file_error())) ==
             platform::ErrorAction::Retry;
    case ntx::Fault::Write:
      return env_.raise(tables_error(error_code::kWriteFailed, "Write error",
                                     path_ + " (" + why + ")", can_retry, tree_->file_error())) ==
             platform::ErrorAction::Retry;
    case ntx::Fault::Lock:
      return env_.raise(tables_error(error_code::kLockFailed, "Lock error",
                                     path_ + " (" + why + ")", can_retry, tree_->file_error())) ==
             platform::ErrorAction::Retry;
  }
  return false;
}

// The type of `result` is written through decltype so that Op is deduced from `op` alone.
template <typename Op>
auto NtxIndex::settle(decltype(std::declval<Op>()()) result, Op op) -> decltype(op()) {
  for (;;) {
    // A false or 0 without a fault is an ordinary answer, such as a key that is not there, and
    // goes back unreported.
    if (tree_->fault() == ntx::Fault::None) return result;
    // A change that is made already (only the free list was not written) is reported, never
    // repeated: a second insert would put the key in twice.
    const bool done = static_cast<bool>(result);
    // report() stands first so that a finished change still has its fault shown; `done` then ends
    // the loop whatever the answer was. Example: insert() gives true with a Write fault, the
    // operator sees the error without a retry, and true is returned.
    if (!report(!done) || done) return result;
    result = op();
  }
}

template <typename Op>
auto NtxIndex::run(Op op) -> decltype(op()) {
  // The argument op() runs before settle() is entered, so the fault read there belongs to this
  // call.
  return settle(op(), op);
}

bool NtxIndex::insert(std::string_view key, uint32_t record) {
  return run([&] { return tree_->insert(key, record); });
}
bool NtxIndex::remove(std::string_view key, uint32_t record) {
  return run([&] { return tree_->remove(key, record); });
}
bool NtxIndex::change_key(std::string_view old_key, std::string_view new_key, uint32_t record) {
  auto remove_old = [&] { return tree_->remove(old_key, record); };
  auto find_old = [&] { return tree_->position(old_key, record); };
  auto insert_new = [&] { return tree_->insert(new_key, record); };
  // Each step's first try under the hold, up to the first fault: steps 1 remove, 2 find (when
  // nothing was removed), 3 insert. `tried` is the last step tried; only it can have a fault.
  bool removed = false, present = false, inserted = false;
  int tried = 0;
  // If the hold is refused, `tried` stays 0 and finish() runs each needed step alone, taking its
  // own lock. An exclusively opened tree grants the hold without locking.
  if (tree_->hold_update()) {
    removed = remove_old();
    tried = 1;
    // Remove gives false both for a missing entry and for a fault. Only the fault-free case leads
    // to the lookup, which tells whether the old entry is really absent.
    if (tree_->fault() == ntx::Fault::None && !removed) {
      present = find_old();
      tried = 2;
    }
    // An old entry that is still present blocks the insert, or the record would stand under two
    // keys. An entry that was never there does not: the new key goes in all the same.
    if (tree_->fault() == ntx::Fault::None && (removed || !present)) {
      inserted = insert_new();
      tried = 3;
    }
    tree_->release_hold();
  }
  // After the hold: the faulted step reported (and repeated on Retry), the steps left run alone.
  auto finish = [&](int step, bool result, auto op) -> bool {
    // Example: remove succeeds but leaves a Write fault, so tried is 1. Step 1 is settled, which
    // reports the fault and keeps true without removing again; step 2 is skipped, and step 3 is
    // above tried and runs by itself.
    if (step < tried) return result;
    return step == tried ? settle(result, op) : run(op);
  };
  removed = finish(1, removed, remove_old);
  if (!removed) present = finish(2, present, find_old);
  if (removed || !present) inserted = finish(3, inserted, insert_new);
  // An old key that was missing still counts as success, provided that the new key went in.
  return (removed || !present) && inserted;
}

// Navigation gives a record number, or 0 when the cursor is on no entry. Records count from 1, so
// settle() can take a nonzero result as a finished call.
uint32_t NtxIndex::first() {
  return run([&] { return tree_->first(); });
}
uint32_t NtxIndex::last() {
  return run([&] { return tree_->last(); });
}
uint32_t NtxIndex::next() {
  return run([&] { return tree_->next(); });
}
uint32_t NtxIndex::prev() {
  return run([&] { return tree_->prev(); });
}
// The match covers only the length of the value: seeking "AB" stops at "ABC" with exact true, but
// at "AC" with exact false when no key starts with "AB". The result is 0 when every key is lower.
uint32_t NtxIndex::seek(std::string_view value, bool* exact) {
  return run([&] { return tree_->seek(value, exact); });
}
// If the pair is absent the result is false, yet the cursor moves to the first entry whose key is
// not lower, if there is one.
bool NtxIndex::position(std::string_view key, uint32_t record) {
  return run([&] { return tree_->position(key, record); });
}

std::unique_ptr<NtxIndex> open_ntx_file(TableEnv& env, std::string_view path,
                                        const std::vector<FieldDef>& fields, bool exclusive,
                                        std::string* error, platform::OpenStatus* status) {
  platform::OpenStatus st = platform::OpenStatus::Error;
  auto file = env.fs().open(path, platform::OpenMode::ReadWrite,
                            exclusive ? platform::Share::Exclusive : platform::Share::Shared, &st);
  if (status) *status = st;
  if (!file) {
    *error = st == platform::OpenStatus::NotFound ? "file not found" : "cannot open the file";
    return nullptr;
  }
  // The tree keeps a reference to the File object. Moving the unique_ptr later does not move that
  // object, so the reference stays good. Only a shared tree takes index locks around its calls.
  auto tree = std::make_unique<ntx::Tree>(*file, !exclusive);
  if (!tree->open()) {
    *error = tree->error();
    // status already holds the outcome of the file open, so it is overwritten here; otherwise a
    // caller would see a null index beside a successful status.
    if (status) *status = platform::OpenStatus::Error;
    return nullptr;
  }
  auto expression = KeyExpression::compile(tree->header().expression, fields, error);
  if (!expression) {
    if (status) *status = platform::OpenStatus::Error;
    return nullptr;
  }
  return std::make_unique<NtxIndex>(env, std::string(path), std::move(file), std::move(tree),
                                    std::move(expression));
}

// A missing file is the one outcome that can be tried again, and only while the operator answers
// Retry.
std::unique_ptr<Index> open_ntx(TableEnv& env, std::string_view path, const Table& table,
                                bool exclusive) {
  for (;;) {
    std::string why;
    platform::OpenStatus status = platform::OpenStatus::Error;
    auto index = open_ntx_file(env, path, table.fields(), exclusive, &why, &status);
    if (index) return index;
    // A conflict with another user raises no error: the caller learns of it from the null result
    // and the neterr flag.
    if (status == platform::OpenStatus::SharingConflict) {
      env.set_neterr(true);
      return nullptr;
    }
    if (status == platform::OpenStatus::NotFound) {
      if (env.raise(tables_error(error_code::kFileNotFound, "Open error", std::string(path),
                                 true)) != platform::ErrorAction::Retry) {
        return nullptr;
      }
      continue;
    }
    report_corruption(env, {std::string(path), 0, why});
    return nullptr;
  }
}

namespace {

// The keys of every record of the table, deleted ones too (navigation passes over them), so
// that a recalled record is found again. The table's position is kept.
ntx::KeySorter collect_keys(const KeyExpression& expression, int key_length, int decimals,
                            Table& table) {
  ntx::KeySorter keys(key_length);
  const uint32_t count = table.record_count();
  const uint32_t saved = table.recno();
  keys.reserve(count);
  // Reads from whichever record is current, so go_to(r) must come before the key is built.
  auto read = [&](int field) { return table.get(field); };
  // Records are numbered from 1; an empty table skips the loop and gives an empty sorter.
  for (uint32_t r = 1; r <= count; ++r) {
    if (!table.go_to(r)) break;
    keys.add(expression.key(read, key_length, decimals), r);
  }
  table.go_to(saved);
  // Tree searches halve the entries of a page, so the keys must be in order before they are
  // written.
  keys.sort();
  return keys;
}

// Writes `header` and the keys into a new file of that name and opens it.
std::unique_ptr<NtxIndex> write_new_file(TableEnv& env, const std::string& file_name,
                                         const ntx::Header& header, const ntx::KeySorter& keys,
                                         std::unique_ptr<KeyExpression> compiled, bool exclusive) {
  std::string why;
  for (;;) {
    platform::OpenStatus status = platform::OpenStatus::Error;
    auto file =
        env.fs().open(file_name, platform::OpenMode::Create,
                      exclusive ? platform::Share::Exclusive : platform::Share::Shared, &status);
    if (!file) {
      if (status == platform::OpenStatus::SharingConflict) {
        env.set_neterr(true);
        return nullptr;
      }
      if (env.raise(tables_error(error_code::kCreateFailed, "Create error", file_name, true,
                                 env.fs().last_error())) != platform::ErrorAction::Retry) {
        return nullptr;
      }
      continue;
    }
    // Both ways out of this block destroy `file`, so a retry creates the file again without its
    // own earlier handle still open.
    if (!ntx::write_index(*file, header, keys, &why)) {
      if (env.raise(tables_error(error_code::kWriteFailed, "Write error",
                                 file_name + " (" + why + ")", true, file->last_error())) ==
          platform::ErrorAction::Retry) {
        continue;
      }
      return nullptr;
    }
    // The header is read back from the file, so the index works from what was stored and not from
    // the `header` argument.
    auto tree = std::make_unique<ntx::Tree>(*file, !exclusive);
    if (!tree->open()) {
      report_corruption(env, {file_name, tree->error_offset(), tree->error()});
      return nullptr;
    }
    // `compiled` is moved only here, on the way out, so it is still whole for every retry above.
    return std::make_unique<NtxIndex>(env, file_name, std::move(file), std::move(tree),
                                      std::move(compiled));
  }
}

}  // namespace

std::unique_ptr<Index> create_ntx(TableEnv& env, std::string_view path, std::string_view expression,
                                  Table& table, bool exclusive) {
  const std::string file_name(path);
  std::string why;
  // The expression and key length are checked, and the keys collected, before the file is created,
  // so a refused expression leaves an existing file of that name untouched.
  auto compiled = KeyExpression::compile(expression, table.fields(), &why);
  if (!compiled) {
    env.raise(tables_error(error_code::kInvalidIndexKey, "Invalid key expression",
                           file_name + " (" + why + ")", false));
    return nullptr;
  }
  const int key_length = compiled->key_length();
  if (ntx::max_keys_for(key_length) == 0) {
    env.raise(tables_error(error_code::kInvalidIndexKey, "Invalid key length",
                           file_name + " (key of " + std::to_string(key_length) + " bytes)",
                           false));
    return nullptr;
  }
  // The sorter and the header get the same length and decimals, because key_of() later builds its
  // keys from the header.
  ntx::KeySorter keys = collect_keys(*compiled, key_length, compiled->decimals(), table);
  ntx::Header header = ntx::make_header(key_length, compiled->decimals(), expression);
  return write_new_file(env, file_name, header, keys, std::move(compiled), exclusive);
}

bool rebuild_ntx(TableEnv& env, std::string_view path, Table& table, std::string* error) {
  const std::string file_name(path);
  // Declared outside the block so that the header outlives the file handle, which must be closed
  // before write_new_file() opens the same name, above all with exclusive sharing.
  ntx::Header old;
  {
    auto file =
        env.fs().open(file_name, platform::OpenMode::Read,
                      table.exclusive() ? platform::Share::Exclusive : platform::Share::Shared);
    if (!file) {
      *error = "cannot open " + file_name;
      return false;
    }
    uint8_t page[ntx::kPageSize];
    if (file->read_at(0, page, sizeof page) != static_cast<int64_t>(sizeof page) ||
        !ntx::decode_header(page, &old, error)) {
      // A short read never reaches decode_header(), so `error` is still as the caller passed it;
      // this text is used if that was empty.
      if (error->empty()) *error = "header shorter than a page";
      *error = file_name + ": " + *error;
      return false;
    }
  }
  // The extended-locks bit is masked out first, so a file passes with or without it, while any
  // other difference in the signature is refused.
  if ((old.signature & ~ntx::kExtendedLocks) != ntx::kSignature || old.unique || old.descending) {
    *error = file_name + ": FOR conditions, unique and descending indexes are not rebuilt";
    return false;
  }
  auto compiled = KeyExpression::compile(old.expression, table.fields(), error);
  if (!compiled) return false;
  // Uses the stored length and decimals even where the compiled expression would give others, so
  // the rebuilt keys keep their old shape.
  ntx::KeySorter keys = collect_keys(*compiled, old.key_length, old.decimals, table);
  ntx::Header header = ntx::make_header(old.key_length, old.decimals, old.expression);
  header.signature = old.signature;  // keeps the lock positions the other programs use
  header.version = old.version;
  header.tag = old.tag;
  header.custom = old.custom;
  // The returned index is a temporary that is destroyed at once, so the rebuilt file is closed
  // again before this function returns.
  if (!write_new_file(env, file_name, header, keys, std::move(compiled), table.exclusive())) {
    *error = file_name + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace rd::tables
