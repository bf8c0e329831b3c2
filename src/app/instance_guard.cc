// Claiming the working directory for one copy of the program.
#include "app/instance_guard.h"

#include "platform/cp852.h"

namespace rd {

std::unique_ptr<platform::File> claim_working_directory(platform::FileSystem& fs,
                                                        std::string* message) {
  platform::OpenStatus status = platform::OpenStatus::Error;
  // Created when missing; emptied only once the exclusive open is granted.
  std::unique_ptr<platform::File> lock =
      fs.open(kInstanceLockFile, platform::OpenMode::Create, platform::Share::Exclusive, &status);
  if (lock) return lock;
  if (status == platform::OpenStatus::SharingConflict) {
    *message = cp852(
        "Program obsługi kas RD-5471 już pracuje w tym katalogu (plik 5471.lck jest zajęty).\n"
        "Druga kopia nie została uruchomiona: obie czytałyby te same kasy i gubiłyby sprzedaż.\n");
  } else {
    *message = cp852(
        "Nie można założyć pliku 5471.lck w katalogu roboczym, więc nie wiadomo, czy program "
        "już w nim nie pracuje. Program nie został uruchomiony; proszę sprawdzić prawa zapisu "
        "do katalogu.\n");
  }
  return nullptr;
}

}  // namespace rd
