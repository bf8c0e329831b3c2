// Shared set-up of the end-to-end tests that run the real program on a sample database with the
// register simulator as its driver, and read the tables back with an independent reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/command_output.h"
#include "support/fakes.h"

namespace rd::test {

class E2eWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
    program_ = built_program("rd5471");
    sampledb_ = built_program("rd5471-sampledb");
    simulator_ = built_program("kortodrv-sim");
    for (const auto& p : {program_, sampledb_, simulator_}) {
      if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " not built";
    }
    work_ = dir_.path() / "work";
    std::filesystem::create_directory(work_);
  }

  // A sample database of `articles` articles and the simulator as "kortodrv.exe".
  void make_database(int articles) {
    ASSERT_EQ(
        std::system((TmuxSession::quote(sampledb_) + " " + TmuxSession::quote(work_.string()) +
                     " --articles " + std::to_string(articles) + " >/dev/null")
                        .c_str()),
        0);
    std::filesystem::copy_file(simulator_, work_ / "kortodrv.exe");
  }

  // The period directory the sample database wrote (YY/MM).
  std::filesystem::path period() const {
    for (const auto& year : std::filesystem::directory_iterator(work_)) {
      if (!year.is_directory() || year.path().filename() == "robrd") continue;
      for (const auto& month : std::filesystem::directory_iterator(year.path())) {
        if (std::filesystem::exists(month.path() / "as.dbf")) return month.path();
      }
    }
    return {};
  }

  // Rows of a table read by python3-dbfread: the named fields of every record.
  static std::vector<std::vector<std::string>> rows(const std::filesystem::path& table,
                                                    const std::vector<std::string>& fields) {
    std::string command =
        "/usr/bin/python3 " +
        TmuxSession::quote(std::string(RD_SOURCE_DIR) + "/tests/e2e/dbf_rows.py") + " " +
        TmuxSession::quote(table.string());
    for (const auto& f : fields) command += " " + f;
    std::vector<std::vector<std::string>> out;
    std::istringstream in(command_output(command));
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> cells;
      size_t start = 0;
      for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        cells.push_back(line.substr(start, tab - start));
      }
      cells.push_back(line.substr(start));
      out.push_back(cells);
    }
    return out;
  }

  // An article of warehouse 1 with a 13-digit code that is not an in-store "28" code: its INDEKS,
  // KOD13 and stock, read from the period's "as.dbf". Empty strings when there is none.
  struct PlainArticle {
    std::string indeks, kod13;
    double stock = 0;
  };
  PlainArticle plain_article() const {
    for (const auto& r : rows(period() / "as.dbf", {"MAG", "INDEKS", "KOD13", "ILOSC"})) {
      if (r[0] == "1" && r[2].size() == 13 && r[2].rfind("28", 0) != 0) {
        return {r[1], r[2], std::stod(r[3])};
      }
    }
    return {};
  }

  static bool dbfread_available() {
    return std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") == 0;
  }

  std::string file(const std::string& name) const {
    std::ifstream in(work_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir dir_;
  std::filesystem::path work_;
  std::string program_, sampledb_, simulator_;
  TmuxSession tmux_;
};

}  // namespace rd::test
