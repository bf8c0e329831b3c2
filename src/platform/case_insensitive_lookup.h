// Finding the files of a database written by DOS and Windows programs on a file system where
// case matters: a name the program forms is looked up component by component the way Windows
// and file servers look it up.
//
//   exact entry exists                      -> that entry (no directory is read)
//   else exactly one entry equal but case   -> that entry ("AS.DBF" for "as.dbf")
//   else two or more such entries           -> FileNameClash naming two of them
//   else (nothing of that name)             -> the rest of the path in lower case, the name a
//                                              file or folder the program creates gets
//
// Letters are compared without case in ASCII and CP852. An absolute path is a person's (a
// command-line path, a printer file) and is returned as it is. POSIX only: Windows does this
// itself.
#pragma once

#include <string>
#include <string_view>

namespace rd::platform {

// `path` uses "/" and is trimmed (normalize_file_name). Throws FileNameClash.
std::string find_path_ignoring_case(std::string_view path);

// Forgets every remembered directory listing (tests that rename entries behind its back).
void forget_directory_listings();

}  // namespace rd::platform
