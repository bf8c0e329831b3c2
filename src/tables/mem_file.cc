// Memory-variable files (".mem") and the variable store.
//
// Per variable a 32-byte header, then the value; one 0x1A after the last variable.
//   OFFSET  SIZE  DESCRIPTION
//   0       11    name, upper case, NUL-padded (at most 10 characters)
//   11      1     type letter + 128: 0xC3 character, 0xC4 date, 0xCC logical, 0xCE numeric
//   12      4     zero
//   16      1     character: low byte of (text length + 1); numeric: display width; D, L: 1
//   17      1     character: high byte of (text length + 1); numeric: decimals; D, L: 0
//   18      14    zero
// Value: character = the text and a NUL; numeric = IEEE double (little-endian); date = the Julian
// day number as a double; logical = one byte 1 or 0.
#include "tables/mem_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/little_endian.h"
#include "platform/text.h"
#include "tables/corruption.h"
#include "tables/field_codec.h"
#include "tables/work_areas.h"

namespace rd::tables {

namespace {

constexpr size_t kVarHeader = 32;

std::string upper_name(std::string_view s) {
  return platform::upper_ascii(platform::trimmed(s).substr(0, 10));
}

bool matches(std::string_view name, std::string_view mask) {
  std::string m;
  for (char c : mask) {
    if (c != ' ') m.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  size_t star = m.find('*');
  if (star == std::string::npos) return name == m;
  return name.substr(0, std::min(name.size(), star)) == std::string_view(m).substr(0, star) &&
         name.size() >= star;
}

void put_double(std::string* out, double v) {
  unsigned char b[8];
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
  out->append(reinterpret_cast<char*>(b), 8);
}

double get_double(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

}  // namespace

Value* VariableStore::find(std::string_view name) {
  std::string n = upper_name(name);
  for (auto& [k, v] : vars_) {
    if (k == n) return &v;
  }
  return nullptr;
}

const Value* VariableStore::find(std::string_view name) const {
  std::string n = upper_name(name);
  for (const auto& [k, v] : vars_) {
    if (k == n) return &v;
  }
  return nullptr;
}

std::optional<std::string> VariableStore::text(std::string_view name) const {
  const Value* v = find(name);
  if (v == nullptr || v->type != Value::Type::Character) return std::nullopt;
  return v->str;
}

void VariableStore::set(std::string_view name, const Value& value) {
  if (Value* v = find(name)) {
    *v = value;
    return;
  }
  vars_.emplace_back(upper_name(name), value);
}

bool save_mem(platform::FileSystem& fs, std::string_view name, const VariableStore& vars,
              std::string_view mask) {
  std::string out;
  for (const auto& [var, value] : vars.all()) {
    if (!matches(var, mask)) continue;
    std::string header(kVarHeader, '\0');
    header.replace(0, var.size(), var);
    std::string body;
    switch (value.type) {
      case Value::Type::Character: {
        size_t len = value.str.size() + 1;
        if (len > 0xFFFF) continue;  // cannot be written in two bytes
        header[11] = static_cast<char>(0xC3);
        platform::put16(reinterpret_cast<uint8_t*>(header.data()) + 16, static_cast<uint32_t>(len));
        body = value.str;
        body.push_back('\0');
        break;
      }
      case Value::Type::Numeric: {
        int width = value.width;
        if (width <= 0) {
          width = static_cast<int>(value.num.fixed(value.decimals).size());
        }
        header[11] = static_cast<char>(0xCE);
        header[16] = static_cast<char>(std::min(width, 255));
        header[17] = static_cast<char>(std::clamp(value.decimals, 0, 255));
        put_double(&body, value.num.to_double());
        break;
      }
      case Value::Type::Date:
        header[11] = static_cast<char>(0xC4);
        header[16] = 1;
        put_double(&body, static_cast<double>(value.julian));
        break;
      case Value::Type::Logical:
        header[11] = static_cast<char>(0xCC);
        header[16] = 1;
        body.push_back(value.logical ? 1 : 0);
        break;
    }
    out += header;
    out += body;
  }
  out.push_back(0x1A);
  return fs.write_file(name, out);
}

bool restore_mem(platform::FileSystem& fs, std::string_view name, VariableStore& vars,
                 MemReadReport* report) {
  MemReadReport local;
  MemReadReport& read = report != nullptr ? *report : local;
  read = MemReadReport{};
  std::string data;
  if (!fs.read_file(name, &data)) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  size_t pos = 0;
  // A damaged tail stops the restore; what came before stays restored.
  auto damaged = [&](const char* reason) {
    read.whole = false;
    read.damaged_at = pos;
    read.reason = reason;
    return true;
  };
  while (data.size() - pos >= kVarHeader) {
    const unsigned char* h = b + pos;
    std::string var;
    for (int i = 0; i < 11 && h[i] != 0; ++i) var.push_back(static_cast<char>(h[i]));
    var = upper_name(var);
    if (var.empty()) break;  // no name: not a variable (judged below)
    // A variable name is letters, digits and underscores; anything else is garbage.
    if (var.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos) {
      return damaged("not a variable name");
    }
    size_t rest = data.size() - pos - kVarHeader;
    const unsigned char* v = h + kVarHeader;
    size_t used = 0;
    Value value;
    switch (h[11] & 0x7F) {
      case 'C': {
        size_t len = platform::get16(h + 16);
        if (len > rest) return damaged("text runs past the end of the file");
        std::string text(reinterpret_cast<const char*>(v), len);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        value = Value::C(text);
        used = len;
        break;
      }
      case 'N': {
        if (rest < 8) return damaged("number cut short by the end of the file");
        std::optional<platform::Decimal> number = platform::Decimal::from_double(get_double(v));
        if (!number) return damaged("number out of range");
        value = Value::N(*number, h[16], h[17]);
        used = 8;
        break;
      }
      case 'D': {
        if (rest < 8) return damaged("date cut short by the end of the file");
        double j = get_double(v);
        value = Value::D(std::isfinite(j) && j > 0 && j < 1e8 ? std::llround(j) : 0);
        used = 8;
        break;
      }
      case 'L':
        if (rest < 1) return damaged("logical value cut short by the end of the file");
        value = Value::L(v[0] != 0);
        used = 1;
        break;
      default:
        return damaged("unknown kind of variable");  // the rest cannot be parsed
    }
    vars.set(var, value);
    ++read.variables;
    pos += kVarHeader + used;
  }
  // The file ends with its end mark 0x1A (or without one); anything else is a damaged tail.
  const size_t rest = data.size() - pos;
  if (rest > 1 || (rest == 1 && data[pos] != '\x1a')) damaged("bytes after the last variable");
  return true;
}

bool restore_mem(TableEnv& env, std::string_view name, VariableStore& vars, MemReadReport* report) {
  MemReadReport local;
  MemReadReport& read = report != nullptr ? *report : local;
  if (!restore_mem(env.fs(), name, vars, &read)) return false;
  if (!read.whole) report_corruption(env, {std::string(name), read.damaged_at, read.reason});
  return true;
}

}  // namespace rd::tables
