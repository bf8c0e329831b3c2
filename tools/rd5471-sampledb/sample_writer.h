// Writing the sample wholesale database into the working directory through the table layer.
#pragma once

#include <cstdint>
#include <string>

namespace sampledb {

struct Options {
  int articles = 2000;
  bool with_kod13 = true;
  int month = 1;  // working period
  int year = 2024;
  uint32_t seed = 5471;
};

struct Summary {
  int stock_rows = 0;
  int documents = 0;
  std::string period_dir;  // "YY/MM"
};

// Writes every table, index and the settings file. False with `error` set when anything failed.
bool write_database(const Options& options, Summary* summary, std::string* error);

}  // namespace sampledb
