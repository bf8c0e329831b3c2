// An index file checked against its table (see index_check.h).
#include "tables/index_check.h"

#include <optional>

#include "tables/key_expression.h"
#include "tables/lock_layout.h"
#include "tables/ntx_verify.h"

namespace rd::tables {

namespace {

// Key bytes for a message line: printable ASCII as is, others as \xHH.
std::string shown(const std::string& key) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : key) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return "\"" + s + "\"";
}

// True when another station holds the lock of `record` (its write is under way). Asked by taking
// the lock at once and giving it back.
bool being_written(Table& table, uint32_t record) {
  if (!table.go_to(record)) return false;
  if (!table.lock_record()) return true;
  table.unlock();
  return false;
}

}  // namespace

std::vector<std::string> check_index(platform::File& index, Table* table, size_t max_faults) {
  IndexLock lock(index, index_lock_positions(index));
  lock.lock_read();
  const uint32_t count = table ? table->record_count() : 0;
  ntx::WalkReport report = ntx::walk_index(index, max_faults);
  std::vector<std::string> faults = report.faults;
  if (!report.header_ok || !table) return faults;

  std::string error;
  auto expression = KeyExpression::compile(report.header.expression, table->fields(), &error);
  if (!expression) {
    faults.push_back(error);
    return faults;
  }
  auto key_of = [&](uint32_t record) -> std::optional<std::string> {
    if (!table->go_to(record)) return std::nullopt;
    auto read = [&](int field) { return table->get(field); };
    return expression->key(read, report.header.key_length, report.header.decimals);
  };
  std::vector<std::string> expected(count + 1);
  for (uint32_t r = 1; r <= count; ++r) {
    auto key = key_of(r);
    if (!key) {
      faults.push_back("record " + std::to_string(r) + " cannot be read");
      return faults;
    }
    expected[r] = *key;
  }
  std::vector<std::string>& found = faults;
  std::vector<uint8_t> seen(count + 1, 0);
  for (const auto& e : report.entries) {
    if (e.record == 0 || e.record > count) {
      found.push_back("record " + std::to_string(e.record) + " beyond the table (" +
                      std::to_string(count) + " records)");
    } else if (seen[e.record]++) {
      found.push_back("record " + std::to_string(e.record) + " in the index twice");
    } else if (e.key != expected[e.record] && !being_written(*table, e.record)) {
      // Read again under its lock: a change finished since the first read is no fault.
      auto now = key_of(e.record);
      if (!now || e.key != *now) {
        found.push_back("record " + std::to_string(e.record) + ": key " + shown(e.key) +
                        ", the record gives " + shown(now ? *now : expected[e.record]));
      }
    }
  }
  for (uint32_t r = 1; r <= count; ++r) {
    if (!seen[r] && !being_written(*table, r)) {
      found.push_back("record " + std::to_string(r) + " missing");
    }
  }
  lock.release();
  if (faults.size() > max_faults) {
    const size_t more = faults.size() - max_faults;
    faults.resize(max_faults);
    faults.push_back(std::to_string(more) + " more faults");
  }
  return faults;
}

}  // namespace rd::tables
