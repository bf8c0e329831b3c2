// The database-root check of the start.
#include "app/database_root.h"

#include <filesystem>
#include <system_error>

#include "app/error_handler.h"
#include "platform/cp852.h"
#include "platform/file_name_clash.h"

namespace rd {

// The name check comes first, and main() prints a non-empty result and exits with 1 before the
// lock file or the terminal is touched.
std::string not_database_root(platform::FileSystem& fs) {
  try {
    if (fs.exists("firma.dbf")) return {};
  } catch (const platform::FileNameClash& clash) {
    // A clash leaves firma.dbf undecided, so its report serves as the refusal.
    return name_clash_report(clash);
  }
  // With an error code current_path does not throw; on failure the quoted path is empty.
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  return cp852("Katalog \"") + here +
         cp852(
             "\" nie jest katalogiem głównym bazy programu hurtowni: nie ma w nim tabeli firmy "
             "\"firma.dbf\". Program trzeba uruchomić w katalogu głównym bazy (tam, gdzie leżą "
             "firma.dbf i katalogi okresów). Nie utworzono żadnego pliku.\n");
}

}  // namespace rd
