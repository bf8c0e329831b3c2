// The control files that script the simulated register: kortosim.txt (every port), then
// kortosim_cp<N>.txt (port N). One directive a line; "#" starts a comment line:
//
//   mode scripted | lively    scripted (default): readouts hand over only the queued sales;
//                             lively: each readout also sells a few articles from the memory
//   seed N                    random seed of the lively mode (default: time and process)
//   lively-sales N            at most N sales made up per readout (default 3)
//   readout-error TEXT        a readout fails: ERROR.TXT holds TEXT, DATA_OUT.TXT stays as it was,
//                             the queued sales stay queued
//   hold-readout FILE         a readout makes FILE and waits until it is gone (at most 2 min)
//                             before it hands over: a test acts while the driver runs
//   send-error TEXT           a send fails: ERROR.TXT holds TEXT, nothing is stored
//   refuse-line N             a send refuses line N of the upload file (line 1 is the header)
//   refuse-code CODE          a send refuses the article line with this article code
//
// A directive preceded by "once " works for one run only: the run that uses it removes it from
// its file.
#pragma once

#include <string>
#include <vector>

namespace kortosim {

struct Directive {
  std::string keyword;
  std::string argument;
  bool once = false;
  std::string file;
  size_t line = 0;  // 0-based line in `file`
};

class Control {
 public:
  // Reads the common control file and the port's file; unknown directives are noted in `problems`.
  void load(int port, std::vector<std::string>* problems);
  // The last directive with this keyword (the port's file, read second, wins), or null.
  const Directive* last(const std::string& keyword) const;
  std::vector<const Directive*> all(const std::string& keyword) const;
  // Marks a directive as used; a "once" directive is removed from its file by commit().
  void use(const Directive* directive);
  void commit();

 private:
  std::vector<Directive> directives_;
  std::vector<const Directive*> used_;
};

}  // namespace kortosim
