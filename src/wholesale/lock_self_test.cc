// The start-up lock self-test.
#include "wholesale/lock_self_test.h"

#include <memory>

#include "core/message_window.h"
#include "platform/cp852.h"

namespace rd {

namespace {

// A range inside the record-lock area of the table layout, so the check takes the same kind of
// lock (position past the end of the one-byte file) the tables take.
constexpr uint64_t kCheckOffset = 1'000'000'000;
constexpr uint64_t kCheckLength = 1;
// How long the message stays on screen before the program ends (a key ends it sooner).
constexpr double kMessageSeconds = 30;

}  // namespace

LockCheck check_byte_range_locks(platform::FileSystem& fs) {
  using platform::LockKind;
  using platform::LockWait;
  LockCheck result = LockCheck::Unchecked;
  {
    std::unique_ptr<platform::File> first =
        fs.open(kLockCheckFile, platform::OpenMode::Create, platform::Share::None);
    if (first && first->write_at(0, "L", 1)) {
      std::unique_ptr<platform::File> second =
          fs.open(kLockCheckFile, platform::OpenMode::ReadWrite, platform::Share::None);
      if (second &&
          first->lock(kCheckOffset, kCheckLength, LockKind::Exclusive, LockWait::FailAtOnce)) {
        bool granted_twice =
            second->lock(kCheckOffset, kCheckLength, LockKind::Exclusive, LockWait::FailAtOnce);
        result = granted_twice ? LockCheck::NotEnforced : LockCheck::Sound;
        if (granted_twice) second->unlock(kCheckOffset, kCheckLength);
        first->unlock(kCheckOffset, kCheckLength);
      }
    }
  }  // both handles closed before the file goes
  if (fs.exists(kLockCheckFile)) fs.remove(kLockCheckFile);
  return result;
}

void lock_self_test(platform::FileSystem& fs, platform::Screen& screen,
                    platform::Keyboard& keyboard) {
  if (check_byte_range_locks(fs) != LockCheck::NotEnforced) return;
  _OKNO_(screen, cp852("Dysk bazy nie obsługuje blokad plików!"), "");
  keyboard.inkey(kMessageSeconds);
  throw ProgramExit{
      1, cp852("Katalog bazy danych nie blokuje plików: blokada założona przez jedno otwarcie "
               "pliku została przyznana także drugiemu. Wspólna praca z programem hurtowni "
               "zniszczyłaby jego pliki, więc cykl odczytu kas nie został uruchomiony. Proszę "
               "uruchomić program na dysku, który obsługuje blokady (np. dysk lokalny lub "
               "udział sieciowy z włączonymi blokadami).\n")};
}

}  // namespace rd
