// Creating and opening tables, and the work areas 1 to 250.
#include "tables/work_areas.h"

#include "platform/text.h"
#include "tables/dbf_format.h"
#include "tables/dbf_table.h"
#include "tables/table_errors.h"

namespace rd::tables {

// The field list is checked before the disk is touched, so an unusable list leaves an existing
// file of that name as it was.
bool create_table(TableEnv& env, std::string_view name, const std::vector<FieldDef>& fields) {
  std::string path = platform::normalize_file_name(with_extension(name, ".dbf"));
  std::string why;
  if (!dbf::validate_fields(fields, &why)) {
    // The same list would fail again, so no retry is offered; raise() turns a Retry answer into
    // Default, and its result can be ignored.
    env.raise(
        tables_error(error_code::kCreateFailed, "Create error", path + " (" + why + ")", false));
    return false;
  }
  int year, month, day;
  platform::ymd_from_julian(env.clock().today(), &year, &month, &day);
  std::string bytes = dbf::encode_header(dbf::make_header(fields, year, month, day));
  bytes.push_back(static_cast<char>(dbf::kEndOfFile));
  // Each Retry creates the file anew and writes the same bytes from offset 0; any other answer
  // ends the loop with false.
  for (;;) {
    platform::OpenStatus status;
    auto file =
        env.fs().open(path, platform::OpenMode::Create, platform::Share::Exclusive, &status);
    // A failed close counts as a failed write, since the data may not have reached the file.
    if (file && file->write_at(0, bytes.data(), bytes.size()) && file->close()) {
      // Gives the path a new stamp, so last_write() no longer returns the number of the replaced
      // contents.
      env.note_write(path);
      return true;
    }
    // Without a file object the open itself failed, and only the file system knows the reason.
    const platform::FileError why = file ? file->last_error() : env.fs().last_error();
    if (env.raise(tables_error(error_code::kCreateFailed, "Create error", path, true, why)) !=
        platform::ErrorAction::Retry) {
      return false;
    }
  }
}

std::unique_ptr<Table> open_table(TableEnv& env, std::string_view name, std::string_view alias,
                                  bool exclusive) {
  return open_dbf(env, name, alias, exclusive);
}

bool WorkAreas::use(std::string_view name, std::string_view alias, bool exclusive) {
  env_.set_neterr(false);
  // The old table goes first, so a failed open leaves the area empty.
  close();
  auto table = open_table(env_, name, alias, exclusive);
  if (!table) return false;
  areas_[static_cast<size_t>(current_)] = std::move(table);
  return true;
}

// A number out of range is ignored, which keeps current_ a valid index for use().
void WorkAreas::select(int area) {
  if (area >= 1 && area <= kWorkAreas) current_ = area;
}

bool WorkAreas::select(std::string_view alias_name) {
  // Only the wanted name is folded to upper case; a table whose alias() held lower-case letters
  // would never match.
  std::string want = platform::upper_ascii(platform::trimmed(alias_name));
  for (int i = 1; i <= kWorkAreas; ++i) {
    if (areas_[static_cast<size_t>(i)] && areas_[static_cast<size_t>(i)]->alias() == want) {
      current_ = i;
      return true;
    }
  }
  return false;
}

Table* WorkAreas::area(int number) {
  if (number < 1 || number > kWorkAreas) return nullptr;
  return areas_[static_cast<size_t>(number)].get();
}

Table* WorkAreas::alias(std::string_view alias_name) {
  std::string want = platform::upper_ascii(platform::trimmed(alias_name));
  for (int i = 1; i <= kWorkAreas; ++i) {
    if (areas_[static_cast<size_t>(i)] && areas_[static_cast<size_t>(i)]->alias() == want) {
      return areas_[static_cast<size_t>(i)].get();
    }
  }
  return nullptr;
}

int WorkAreas::free_area(int first, int last) {
  // The range is clamped: 0 to 300 searches areas 1 to 250, and a reversed range gives 0.
  for (int i = std::max(first, 1); i <= std::min(last, kWorkAreas); ++i) {
    if (!areas_[static_cast<size_t>(i)]) return i;
  }
  return 0;
}

void WorkAreas::close() { close(current_); }

void WorkAreas::close(int number) {
  if (number < 1 || number > kWorkAreas) return;
  std::unique_ptr<Table>& table = areas_[static_cast<size_t>(number)];
  if (!table) return;
  // Flushed here, not in the destructor: an error handler that ends the program must not be
  // reached from inside a destructor.
  table->flush();
  table.reset();
}

void WorkAreas::close_all() {
  for (int i = 1; i <= kWorkAreas; ++i) close(i);
  // close(i) leaves the selection alone, so it is reset here.
  current_ = 1;
}

void WorkAreas::unlock_all() {
  // Slot 0 is never filled; the null test passes over it as over empty areas.
  for (auto& a : areas_) {
    if (a) a->unlock();
  }
}

void WorkAreas::add_files(std::vector<platform::File*>* out) {
  for (auto& a : areas_) {
    if (!a) continue;
    // Flushed before its files are listed, because a sync only preserves what was already written
    // to them.
    a->flush();
    a->add_files(out);
  }
}

}  // namespace rd::tables
