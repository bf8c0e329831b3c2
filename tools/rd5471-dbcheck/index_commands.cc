// The index commands of rd5471-dbcheck (see index_commands.h).
#include "index_commands.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tables/dbf_format.h"
#include "tables/dbf_table.h"
#include "tables/index_check.h"
#include "tables/lock_layout.h"
#include "tables/ntx_format.h"
#include "tables/ntx_index.h"
#include "tables/ntx_verify.h"
#include "tables/work_areas.h"

namespace rd::dbcheck {

namespace {

using tables::ntx::kPageSize;

constexpr size_t kFaultsPerIndex = 20;

// A table-layer environment on the real files whose error hook keeps the messages.
struct ToolEnv {
  std::vector<std::string> messages;
  tables::TableEnv env{platform::given_name_file_system(), platform::real_clock(),
                       [this](const platform::RuntimeError& e) {
                         messages.push_back(e.message());
                         return platform::ErrorAction::Default;
                       }};
  void print(std::ostream& err) {
    for (const auto& m : messages) err << m << "\n";
    messages.clear();
  }
};

std::string table_path(const std::string& name) {
  return platform::normalize_file_name(tables::with_extension(name, ".dbf"));
}
std::string index_path(const std::string& name) {
  return platform::normalize_file_name(tables::with_extension(name, ".ntx"));
}

// The index read lock for the length of a walk, so a writer elsewhere cannot change pages under it.
class ReadLock {
 public:
  explicit ReadLock(platform::File& file) : lock_(file, tables::index_lock_positions(file)) {
    lock_.lock_read();
  }

 private:
  tables::IndexLock lock_;
};

void check_table_file(platform::FileSystem& fs, const std::string& path,
                      std::vector<std::string>* faults) {
  auto file = fs.open(path, platform::OpenMode::Read, platform::Share::Shared);
  if (!file) {
    faults->push_back(path + ": cannot be opened");
    return;
  }
  int64_t size = file->size();
  std::string bytes(static_cast<size_t>(std::clamp<int64_t>(size, 0, 65536)), '\0');
  int64_t got = file->read_at(0, bytes.data(), bytes.size());
  bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  tables::dbf::Header h;
  std::string why;
  if (!tables::dbf::decode_header(bytes, size, &h, &why)) {
    faults->push_back(path + ": header: " + why);
    return;
  }
  uint64_t body = static_cast<uint64_t>(size) - h.header_length;
  uint64_t records = body / h.record_length;
  uint64_t rest = body % h.record_length;
  if (rest > 1) {
    faults->push_back(path + ": " + std::to_string(rest) + " bytes after the last whole record");
  } else if (rest == 1) {
    char last = 0;
    file->read_at(static_cast<uint64_t>(size) - 1, &last, 1);
    if (last != 0x1A) faults->push_back(path + ": one stray byte after the last record");
  }
  if (h.record_count > records) {
    faults->push_back(path + ": header counts " + std::to_string(h.record_count) +
                      " records, the file holds " + std::to_string(records));
  }
}

void check_index(ToolEnv& tool, tables::Table* table, const std::string& path,
                 std::vector<std::string>* faults) {
  auto file = tool.env.fs().open(path, platform::OpenMode::Read, platform::Share::Shared);
  if (!file) {
    faults->push_back(path + ": cannot be opened");
    return;
  }
  for (const auto& f : tables::check_index(*file, table, kFaultsPerIndex)) {
    faults->push_back(path + ": " + f);
  }
}

// Has the kernel map every page of a fresh buffer in one call where it can: taken one fault at a
// time, the pages of a large listing cost more than making it. A refusal (an older kernel) only
// leaves the faults to come one by one.
void map_in_advance(char* data, size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

int usage(std::ostream& err, const char* text) {
  err << "usage: rd5471-dbcheck " << text << "\n";
  return 2;
}

}  // namespace

int verify_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage(err, "verify TABLE [INDEX ...]");
  ToolEnv tool;
  std::vector<std::string> faults;
  const std::string path = table_path(args[0]);
  check_table_file(tool.env.fs(), path, &faults);
  std::unique_ptr<tables::Table> table;
  if (faults.empty()) {
    table = tables::open_table(tool.env, path, "", false);
    if (!table) {
      faults.push_back(path + ": cannot be opened" +
                       (tool.messages.empty() ? "" : " (" + tool.messages.front() + ")"));
    }
  }
  for (size_t i = 1; i < args.size(); ++i)
    check_index(tool, table.get(), index_path(args[i]), &faults);
  for (const auto& m : tool.messages) faults.push_back(m);
  if (faults.empty()) {
    out << "ok\n";
    return 0;
  }
  for (const auto& f : faults) out << f << "\n";
  return 1;
}

int keys_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return usage(err, "keys INDEX TABLE");
  ToolEnv tool;
  const std::string table = table_path(args[1]);
  if (!tool.env.fs().exists(table)) {
    err << table << ": not found\n";
    return 1;
  }
  const std::string path = index_path(args[0]);
  auto file = tool.env.fs().open(path, platform::OpenMode::Read, platform::Share::Shared);
  if (!file) {
    err << path << ": cannot be opened\n";
    return 1;
  }
  // The listing is made as the walk goes, straight into one buffer (no list of entries, no
  // stream insertion per key, which costs more than the walk), and written once the index read
  // lock is given back, so a slow reader of the output never holds up the writers. An index's
  // pages hold about as many bytes as its listing. Lines are written in place past `used` (the
  // record number, at most 10 digits, a tab, the key, a newline); the buffer grows when a line
  // might not fit.
  size_t capacity = static_cast<size_t>(std::max<int64_t>(file->size(), 4096));
  auto text = std::make_unique_for_overwrite<char[]>(capacity);
  map_in_advance(text.get(), capacity);
  size_t used = 0;
  tables::ntx::WalkReport report;
  {
    ReadLock lock(*file);
    report = tables::ntx::walk_index(*file, [&](std::string_view key, uint32_t record) {
      const size_t longest = 12 + key.size();
      if (capacity - used < longest) {
        capacity = std::max(2 * capacity, used + longest);
        auto larger = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(larger.get(), text.get(), used);
        text = std::move(larger);
      }
      char* at = text.get() + used;
      at = std::to_chars(at, at + 10, record).ptr;
      *at++ = '\t';
      std::memcpy(at, key.data(), key.size());
      at += key.size();
      *at++ = '\n';
      used = static_cast<size_t>(at - text.get());
    });
  }
  out.write(text.get(), static_cast<std::streamsize>(used));
  for (const auto& f : report.faults) err << path << ": " << f << "\n";
  return report.faults.empty() ? 0 : 1;
}

int reindex_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return usage(err, "reindex TABLE INDEX ...");
  ToolEnv tool;
  const std::string path = table_path(args[0]);
  auto table = tables::open_table(tool.env, path, "", true);
  if (!table) {
    err << path << ": cannot be opened exclusively"
        << (tool.env.neterr() ? " (in use elsewhere)" : "") << "\n";
    tool.print(err);
    return 1;
  }
  int status = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string error;
    if (!tables::rebuild_ntx(tool.env, index_path(args[i]), *table, &error)) {
      err << error << "\n";
      tool.print(err);
      status = 1;
    }
  }
  if (status == 0) out << "ok\n";
  return status;
}

int index_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3) return usage(err, "index TABLE INDEX EXPRESSION");
  ToolEnv tool;
  const std::string path = table_path(args[0]);
  auto table = tables::open_table(tool.env, path, "", true);
  if (!table) {
    err << path << ": cannot be opened exclusively"
        << (tool.env.neterr() ? " (in use elsewhere)" : "") << "\n";
    tool.print(err);
    return 1;
  }
  if (!tables::create_ntx(tool.env, index_path(args[1]), args[2], *table, true)) {
    tool.print(err);
    return 1;
  }
  out << "ok\n";
  return 0;
}

}  // namespace rd::dbcheck
