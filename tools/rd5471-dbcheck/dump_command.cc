// rd5471-dbcheck dump: the structure and every physical record of a table, as stored.
//
// The table is opened through the table layer (header checks, error messages), then its records
// are read in large consecutive blocks and formatted straight from the stored bytes into one
// output buffer, so a dump costs about one read of the file and one write of the text.
#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "table_commands.h"
#include "tables/dbf_table.h"
#include "tables/work_areas.h"

namespace rd::dbcheck {

namespace {

constexpr size_t kReadBlock = 1 << 20;
constexpr size_t kWriteBlock = 1 << 20;

std::string_view trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Appends one record line: number, deletion mark, then each field as the dump shows it.
void append_line(std::string& out, uint32_t number, std::string_view record,
                 const tables::dbf::Header& h) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
  out += record[0] == tables::dbf::kDeleted ? "\t*" : "\t ";
  for (size_t i = 0; i < h.fields.size(); ++i) {
    const tables::FieldDef& f = h.fields[i];
    const std::string_view bytes = record.substr(h.offsets[i], static_cast<size_t>(f.length));
    out += '\t';
    switch (f.type) {
      case 'C':
        out += bytes;
        break;
      case 'L': {
        const char c = bytes.empty() ? ' ' : bytes[0];
        out += c == 'T' || c == 't' || c == 'Y' || c == 'y' ? 'T' : 'F';
        break;
      }
      default:  // N, D and others: the stored text without its blanks
        out += trimmed(bytes);
    }
  }
  out += '\n';
}

}  // namespace

int dump_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: rd5471-dbcheck dump TABLE\n";
    return 2;
  }
  std::string failure;
  tables::TableEnv env(platform::given_name_file_system(), platform::real_clock(),
                       [&](const platform::RuntimeError& e) {
                         if (failure.empty()) failure = e.message();
                         return platform::ErrorAction::Default;
                       });
  auto opened = tables::open_dbf(env, args[0], "", false);
  auto* table = dynamic_cast<tables::DbfTable*>(opened.get());
  if (!table) {
    err << "rd5471-dbcheck: " << (failure.empty() ? args[0] + ": in use exclusively" : failure)
        << "\n";
    return 1;
  }
  const tables::dbf::Header& h = table->header();
  std::string text;
  for (const auto& f : h.fields) {
    text += f.name + '\t' + f.type + '\t' + std::to_string(f.length) + '\t' +
            std::to_string(f.decimals) + '\n';
  }
  const uint32_t count = table->record_count();
  const size_t rl = h.record_length;
  const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, kReadBlock / rl));
  auto file =
      env.fs().open(table->path(), platform::OpenMode::Read, platform::Share::Shared, nullptr);
  std::string block;
  uint32_t r = 1;
  while (file && r <= count) {
    const uint32_t n = std::min(per_block, count - r + 1);
    block.resize(static_cast<size_t>(n) * rl);
    const int64_t got = file->read_at(h.header_length + static_cast<uint64_t>(r - 1) * rl,
                                      block.data(), block.size());
    const uint32_t whole = got < 0 ? 0 : static_cast<uint32_t>(static_cast<size_t>(got) / rl);
    for (uint32_t i = 0; i < whole; ++i, ++r) {
      append_line(text, r, std::string_view(block).substr(static_cast<size_t>(i) * rl, rl), h);
    }
    if (text.size() >= kWriteBlock) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
    if (whole < n) break;  // cut short: the table layer names the fault below
  }
  // Records the block reads could not give (a read error, a file cut short meanwhile) are read
  // one by one through the table layer, which reports what is wrong.
  for (; r <= count && table->go_to(r); ++r) append_line(text, r, table->record_bytes(), h);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!failure.empty()) {
    err << "rd5471-dbcheck: " << failure << "\n";
    return 1;
  }
  return 0;
}

}  // namespace rd::dbcheck
