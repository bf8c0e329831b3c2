// The build and installation files: configuring on Linux without the printing libraries stops
// with a message that names the missing package and `make deps` (no build that cannot print), and
// the service unit in deploy/ passes systemd's own check without a warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/fakes.h"
#include "support/file_bytes.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

using test::slurp;

// Runs a command line of the test itself (fixed text and our own paths); its output and errors
// land in "cmd.out", its exit status is returned.
int run(const std::string& command) { return std::system((command + " > cmd.out 2>&1").c_str()); }

struct HiddenLibrary {
  const char* name;
  const char* how;      // what the configure run is given to hide the library
  const char* package;  // the Debian package the message must name
};

TEST(BuildSetup, ConfiguringWithoutAPrintingLibraryStopsAndNamesItsPackage) {
  if (std::system("command -v cmake >/dev/null 2>&1") != 0) GTEST_SKIP() << "no cmake";
  test::TempDir dir;
  fsys::create_directory("no-pkgconfig-files");
  const HiddenLibrary cases[] = {
      // pkg-config itself is there, but finds no module at all.
      {"cairo", "env PKG_CONFIG_LIBDIR=$PWD/no-pkgconfig-files PKG_CONFIG_PATH= cmake",
       "libcairo2-dev"},
      // The CUPS header is searched for and not found where it lies.
      {"CUPS", "cmake -DCMAKE_IGNORE_PATH=/usr/include", "libcups2-dev"},
  };
  for (const HiddenLibrary& c : cases) {
    SCOPED_TRACE(c.name);
    const fsys::path build = dir.path() / (std::string("build-") + c.name);
    const int status = run(std::string(c.how) + " -S '" RD_SOURCE_DIR "' -B '" + build.string() +
                           "' -DRD_TESTS=OFF -DRD_BENCH=OFF");
    const std::string out = slurp("cmd.out");
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find(c.package), std::string::npos) << out;
    EXPECT_NE(out.find("make deps"), std::string::npos) << out;
    EXPECT_FALSE(fsys::exists(build / "Makefile")) << "a build was generated anyway";
  }
}

TEST(BuildSetup, ServiceUnitPassesSystemdsCheckWithoutAWarning) {
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "systemd-analyze missing (scripts/deps.sh installs systemd)";
  }
  test::TempDir dir;
  const std::string unit = std::string(RD_SOURCE_DIR) + "/deploy/rd5471.service";
  ASSERT_TRUE(fsys::exists(unit));
  fsys::copy_file(unit, "rd5471.service");
  EXPECT_EQ(run("systemd-analyze verify ./rd5471.service"), 0) << slurp("cmd.out");
  EXPECT_EQ(slurp("cmd.out"), "");
}

}  // namespace
}  // namespace rd
