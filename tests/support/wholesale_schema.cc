// The wholesale tables of the tests, taken from the sample database's catalogue and cut to the
// optional fields a test asks for.
#include "support/wholesale_schema.h"

#include <algorithm>
#include <set>

#include "rd5471-sampledb/sample_catalogue.h"

namespace rd::test {

namespace {

// The catalogue's fields less the `left_out` ones, each laid out as `options.layout` says.
std::vector<tables::FieldDef> fields_of(std::vector<tables::FieldDef> fields,
                                        const std::set<std::string>& left_out,
                                        const WholesaleOptions& options) {
  // Names are compared exactly, and the fields that stay keep their order.
  std::erase_if(fields, [&](const tables::FieldDef& f) { return left_out.count(f.name) > 0; });
  for (tables::FieldDef& f : fields) {
    // The loop runs over the table's own fields, so a layout entry for a field the table lacks has
    // no effect. The map key decides the match and the field keeps its own name; the name inside
    // the layout entry is ignored.
    auto it = options.layout.find(f.name);
    if (it != options.layout.end())
      f = {f.name, it->second.type, it->second.length, it->second.decimals};
  }
  return fields;
}

// The catalogue's index files, named inside `directory` ("" for the working directory).
std::vector<std::pair<std::string, std::string>> indexes_of(
    const std::vector<sampledb::IndexDef>& indexes, const std::string& directory) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const sampledb::IndexDef& i : indexes) {
    // With directory "24\\05" an index file as3 becomes "24\\05\\as3". The key expression is
    // passed on unchanged.
    out.push_back({directory.empty() ? i.file : directory + "\\" + i.file, i.expression});
  }
  return out;
}

// The backslash is added whatever the period is, so the period must name a directory: "24\\05" and
// "as" give "24\\05\\as".
std::string in(const std::string& period, const char* table) { return period + "\\" + table; }

}  // namespace

// The company table belongs to no period, so its name has no directory, and it has no index files.
TableSchema company_table(const WholesaleOptions& options) {
  return {"firma", fields_of(sampledb::firma_fields(), {}, options), {}};
}

// KOD13 is not dropped through left_out. The option goes to the catalogue for both the fields and
// the indexes, so the field and the index that needs it come and go together. The other options
// change the field list only.
TableSchema stock_table(const std::string& period, const WholesaleOptions& options) {
  std::set<std::string> left_out;
  if (!options.pkwiu) left_out.insert("PKWIU");
  if (!options.cena3) left_out.insert("CENA3");
  if (!options.pz_fields)
    left_out.insert({"B_R_I_SD", "DATA_PZ", "ILOSC_PZ", "ILOSC_SD", "DATA_SD"});
  return {in(period, "as"), fields_of(sampledb::stock_fields(options.kod13), left_out, options),
          indexes_of(sampledb::stock_indexes(options.kod13), period)};
}

TableSchema document_line_table(const std::string& period, const WholesaleOptions& options) {
  std::set<std::string> left_out;
  if (!options.pkwiu) left_out.insert("PKWIU");
  return {in(period, "dow"), fields_of(sampledb::document_line_fields(), left_out, options),
          indexes_of(sampledb::document_line_indexes(), period)};
}

TableSchema document_header_table(const std::string& period, const WholesaleOptions& options) {
  std::set<std::string> left_out;
  if (!options.posting_time) left_out.insert({"R_DATA", "R_CZAS"});
  return {in(period, "dowod"), fields_of(sampledb::document_header_fields(), left_out, options),
          indexes_of(sampledb::document_header_indexes(), period)};
}

TableSchema document_kind_table(const std::string& period, const WholesaleOptions& options) {
  return {in(period, "slow"), fields_of(sampledb::document_kind_fields(), {}, options),
          indexes_of(sampledb::document_kind_indexes(), period)};
}

TableSchema customer_table(const std::string& period, const WholesaleOptions& options) {
  return {in(period, "pk"), fields_of(sampledb::customer_fields(), {}, options),
          indexes_of(sampledb::customer_indexes(), period)};
}

// All the tables get the same options, so a layout entry changes the field in each table that has
// one of that name.
std::vector<TableSchema> period_tables(const std::string& period, const WholesaleOptions& options) {
  return {stock_table(period, options), document_line_table(period, options),
          document_header_table(period, options), document_kind_table(period, options),
          customer_table(period, options)};
}

std::unique_ptr<tables::Table> create_table(tables::TableEnv& env, const TableSchema& schema) {
  if (!tables::create_table(env, schema.file, schema.fields)) return nullptr;
  return tables::open_table(env, schema.file, "build", true);
}

// Index files are made in the schema's order. Those made before a failure are not removed here.
bool build_indexes(tables::Table& table, const TableSchema& schema) {
  for (const auto& [file, expression] : schema.indexes) {
    if (!table.create_index(file, expression)) return false;
  }
  return true;
}

bool create_company(tables::TableEnv& env, const std::string& name, const std::string& bmr) {
  constexpr int kPart = 20;
  WholesaleOptions options;
  // The names inside the definitions can stay empty because fields_of takes them from the map
  // keys.
  options.layout = {{"NODB", {"", 'C', kPart, 0}}, {"NODB1", {"", 'C', kPart, 0}}};
  auto table = create_table(env, company_table(options));
  if (!table || !table->append_blank()) return false;
  table->replace("NODB", tables::Value::C(name.substr(0, std::min<size_t>(kPart, name.size()))));
  // The test is needed because substr throws when its start lies past the end of the string, as it
  // would for a name of 5 bytes. A name of 25 bytes puts 20 in NODB and 5 in NODB1; one of 20 or
  // fewer leaves NODB1 blank.
  if (name.size() > size_t{kPart}) table->replace("NODB1", tables::Value::C(name.substr(kPart)));
  table->replace("BMR", tables::Value::C(bmr));
  return true;
}

// The records go in before any index exists, so each index is built once over the finished rows.
// Fields a record does not name keep what append_blank gave them. The table is held by a local
// pointer and is released on return, so a caller opens it again to use it.
bool create_filled(tables::TableEnv& env, const TableSchema& schema,
                   const std::vector<Record>& records) {
  auto table = create_table(env, schema);
  if (!table) return false;
  for (const Record& record : records) {
    if (!table->append_blank()) return false;
    for (const auto& [field, value] : record) table->replace(field, value);
  }
  return build_indexes(*table, schema);
}

// With no records the fill loop does nothing, but the index files are still built.
bool create_empty(tables::TableEnv& env, const TableSchema& schema) {
  return create_filled(env, schema, {});
}

}  // namespace rd::test
