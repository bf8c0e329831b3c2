// The simulator's files in the working directory: CR LF text lines read and written whole, the
// run journal, and the names of each register's state files (one set per COM port).
//
//   kortosim.txt              control file for every port (mode, seed, errors, refusals)
//   kortosim_cp<N>.txt        control file for port N only (read after the common one)
//   kortosim_cp<N>_plu.txt    article memory of the register on port N: accepted article lines
//   kortosim_cp<N>_sales.txt  sales queued at the register, handed over by the next readout
//   kortosim_cp<N>_sold.txt   every sales line handed over so far (history)
//   kortosim_log.txt          one line per run: time, arguments, outcome
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kortosim {

std::string control_file();
std::string control_file(int port);
std::string memory_file(int port);
std::string queue_file(int port);
std::string sold_file(int port);
std::string journal_file();

// The lines of a text file without their line ends (CR LF, or a lone LF); a missing file gives
// none. A final line without a line end is kept.
std::vector<std::string> read_lines(const std::string& path, bool* exists = nullptr);
bool read_bytes(const std::string& path, std::string* out);
// Writes the file whole: each line followed by CR LF (an empty list gives an empty file).
bool write_lines(const std::string& path, const std::vector<std::string>& lines);
bool append_lines(const std::string& path, const std::vector<std::string>& lines);
// Writes the file through a temporary file and a rename, so a reader never sees half of it, and
// makes sure its modification time is later than that of the file it replaces.
bool replace_file(const std::string& path, const std::string& bytes);

// Adds one line to the journal: local date and time, then `text`.
void journal(const std::string& text);

// The text with blanks removed at both ends.
std::string trim(std::string_view text);
std::vector<std::string> split(std::string_view text, char separator);

}  // namespace kortosim
