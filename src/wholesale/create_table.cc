// TWORZ and the field-list parser.
#include "wholesale/create_table.h"

#include <cmath>
#include <string>

#include "core/message_window.h"
#include "platform/text.h"
#include "wholesale/file_names.h"
#include "wholesale/locks.h"

namespace rd {

namespace {

constexpr int kFirstScratchArea = 88, kLastScratchArea = 98;

using platform::trim;

using platform::upper_ascii;

// Takes the text up to the next comma (or the rest) from `rest`.
std::string_view take_item(std::string_view& rest) {
  size_t comma = rest.find(',');
  std::string_view item = rest.substr(0, comma);
  rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  return item;
}

// The structure of the scratch table: one row per field of the table to be made.
const std::vector<tables::FieldDef>& scratch_fields() {
  static const std::vector<tables::FieldDef> fields = {{"FIELD_NAME", 'C', 10, 0},
                                                       {"FIELD_TYPE", 'C', 1, 0},
                                                       {"FIELD_LEN", 'N', 3, 0},
                                                       {"FIELD_DEC", 'N', 3, 0}};
  return fields;
}

}  // namespace

std::vector<tables::FieldDef> parse_field_list(std::string_view list) {
  std::vector<tables::FieldDef> fields;
  std::string_view rest = list;
  while (!rest.empty()) {
    tables::FieldDef f;
    f.name = upper_ascii(trim(take_item(rest)));
    std::string type = upper_ascii(trim(take_item(rest)));
    f.type = type.empty() ? ' ' : type[0];
    f.length = platform::leading_digits(take_item(rest));
    f.decimals = platform::leading_digits(take_item(rest));
    fields.push_back(f);
  }
  return fields;
}

// TWORZ, "create": creates a table from its one-line definition.
bool TWORZ(Context& ctx, std::string_view definition, bool /*flag*/, int station) {
  Routine routine(ctx, "TWORZ");
  const int caller_area = ctx.areas.selected();
  const int number = station != 0 ? station : static_cast<int>(std::fmod(ctx.clock.seconds(), 60));
  std::string scratch = "strukt" + STR2(number);

  // A leftover scratch table of this name is erased; one that cannot be erased (another program
  // holds it) moves the name on. At most every two-digit name is tried once.
  for (int tries = 0; FILE_X(ctx.fs, scratch + ".dbf"); ++tries) {
    ctx.areas.close();
    ctx.fs.remove(scratch + ".dbf");
    if (!FILE_X(ctx.fs, scratch + ".dbf")) break;
    if (tries >= 100) return false;
    scratch = "strukt" + STR2(platform::leading_digits(scratch.substr(6, 2)) + 1);
  }

  const size_t comma = definition.find(',');
  const std::string target(definition.substr(0, comma));
  const std::string_view field_list =
      comma == std::string_view::npos ? std::string_view() : definition.substr(comma + 1);
  if (FILE_X(ctx.fs, target + ".dbf")) {
    ctx.areas.close();
    ctx.fs.remove(trim(target) + ".dbf");
  }

  const int area = ctx.areas.free_area(kFirstScratchArea, kLastScratchArea);
  if (area == 0) return false;
  ctx.areas.select(area);
  tables::create_table(ctx.table_env, scratch, scratch_fields());
  if (!NET_USE(ctx, scratch, "strukt", true, 5)) {
    _OKNO_(ctx.screen, ctx.keyboard, "Plik strukt.dbf niedostepny");
    ctx.areas.select(caller_area);
    return false;
  }

  // The structure rows, then the table made from them.
  tables::Table* rows = ctx.areas.current();
  for (const tables::FieldDef& f : parse_field_list(field_list)) {
    if (!rows->append_blank()) break;
    rows->replace("FIELD_NAME", tables::Value::C(f.name));
    rows->replace("FIELD_TYPE", tables::Value::C(std::string(1, f.type)));
    rows->replace("FIELD_LEN", tables::Value::N(f.length));
    rows->replace("FIELD_DEC", tables::Value::N(f.decimals));
  }
  std::vector<tables::FieldDef> fields;
  for (rows->go_top(); !rows->eof(); rows->skip()) {
    tables::FieldDef f;
    f.name = trim(rows->get_string("FIELD_NAME"));
    std::string type = rows->get_string("FIELD_TYPE");
    f.type = type.empty() ? ' ' : type[0];
    f.length = static_cast<int>(rows->get_number("FIELD_LEN").whole_part());
    f.decimals = static_cast<int>(rows->get_number("FIELD_DEC").whole_part());
    fields.push_back(f);
  }
  ctx.areas.close();
  tables::create_table(ctx.table_env, trim(target), fields);
  ctx.areas.close();

  ctx.fs.remove(scratch + ".dbf");
  ctx.areas.select(caller_area);
  return true;
}

}  // namespace rd
