// Announcing refused articles and failed sends.
#include "upload/send_report.h"

#include "core/error_note.h"
#include "platform/cp852.h"
#include "platform/text.h"

namespace rd {
namespace {

using platform::rtrim;

// Title shared by both announcers below, so refusals, failed sends and unwritten files all carry
// the same heading in the error log.
constexpr const char* kNoteTitle = "Nie wyslano";

}  // namespace

std::string refusal_message(std::string_view nr_kasy, std::string_view kod13, bool set_aside) {
  // The code comes from a fixed-width ledger field, so its padding is trimmed to keep the rest of
  // the sentence next to it.
  return cp852(" kasa ") + std::string(nr_kasy) + cp852(" odrzuciła towar ") + rtrim(kod13) +
         (set_aside ? cp852(" - Alt+W wyśle go ponownie") : cp852(" - as3x.dbf zajęty"));
}

std::string failed_send_message(std::string_view nr_kasy, std::string_view driver_text) {
  // Converted to CP852 before it is measured: one byte per character there, so size() counts
  // screen columns. For register "01" the head takes 27, leaving 45 of the 72 for the driver's
  // text.
  const std::string head = cp852(" kasa ") + std::string(nr_kasy) + cp852(" - błąd wysyłania: ");
  return head + shortened(driver_text, kActivityMessageWidth - head.size());
}

// `detail` is read according to `result`; kNothingHeld ignores it, and TWORZ_UX passes an empty
// string there.
std::string resend_message(std::string_view nr_kasy, ResendResult result, std::string_view detail) {
  const std::string kasa = cp852(" kasa ") + std::string(nr_kasy);
  const std::string head = kasa + " - Alt+W: ";
  switch (result) {
    case ResendResult::kNothingHeld:
      return head + cp852("nic nie czeka na wysłanie");
    case ResendResult::kSent:
      return head + cp852("wysłano odrzucone kartoteki: ") + std::string(detail);
    case ResendResult::kRefusedAgain:
      return kasa + cp852(" znów odrzuciła towar ") + rtrim(detail) + cp852(" - czeka (Alt+W)");
    case ResendResult::kFailed: {
      // The room left is measured from this longer prefix, not from `head`: 34 columns for
      // register "01", so 38 of 72 remain.
      const std::string failed = head + cp852("błąd wysyłania: ");
      return failed + shortened(detail, kActivityMessageWidth - failed.size());
    }
    case ResendResult::kTableBusy:
      return head + std::string(detail) + cp852(" zajęty, kartoteki czekają");
  }
  return head;
}

std::string nothing_held_message() { return " Alt+W: brak odrzuconych kartotek"; }

std::string unwritten_upload_message(std::string_view nr_kasy, bool resend, std::string_view file,
                                     const platform::FileError& why) {
  // The two wordings differ in length, so the room for the file and reason is computed from the
  // one chosen.
  const std::string head =
      cp852(" kasa ") + std::string(nr_kasy) +
      (resend ? cp852(" - nie wysłano odrzuconych: ") : cp852(" - nie wysłano towarów: "));
  return head +
         shortened(platform::with_file_error(file, why), kActivityMessageWidth - head.size());
}

void announce_unwritten_upload(ActivityLog& log, platform::FileSystem& fs, platform::Clock& clock,
                               std::string_view nr_kasy, bool resend, std::string_view file,
                               const platform::FileError& why) {
  log.add(unwritten_upload_message(nr_kasy, resend, file, why));
  append_error_note(
      fs, clock, kNoteTitle,
      cp852("Kasa ") + std::string(nr_kasy) + " - " +
          platform::with_file_error(cp852("nie zapisano pliku ") + std::string(file), why) +
          (resend ? cp852("; odrzucone kartoteki czekają (Alt+W)")
                  : cp852("; towary nie wysłane, następny cykl spróbuje ponownie")),
      NoteRepeat::kNotTwiceInARow);
}

// Only reads what ODZYSK_ODRZUCONYCH returned, so the recovery must run first. Either branch adds
// one log line and one note.
void announce_send_failure(ActivityLog& log, platform::FileSystem& fs, platform::Clock& clock,
                           std::string_view nr_kasy, std::string_view driver_text,
                           const RefusedArticle& refused) {
  const std::string kasa(nr_kasy);
  // A text with field 5 names the article with LICZNIK 4. With field 1, or when the ledger cannot
  // be opened or has no such row, `named` stays false and the send is reported as failed.
  if (refused.named) {
    log.add(refusal_message(nr_kasy, refused.kod13, refused.set_aside));
    // The stored article line, 100 characters, is too long for the activity log, so it goes only
    // into this note.
    append_error_note(fs, clock, kNoteTitle,
                      cp852("Kasa ") + kasa + cp852(" odrzuciła towar") +
                          (refused.set_aside ? cp852(" (Alt+W wyśle go ponownie): ")
                                             : cp852(" (nie odłożony, as3x.dbf zajęty): ")) +
                          rtrim(refused.line));
    return;
  }
  log.add(failed_send_message(nr_kasy, driver_text));
  // The register is likely off or unplugged: every cycle fails the same way until it is back.
  append_error_note(
      fs, clock, kNoteTitle,
      cp852("Kasa ") + kasa + cp852(" - błąd wysyłania towarów: ") + std::string(driver_text),
      NoteRepeat::kNotTwiceInARow);
}

}  // namespace rd
