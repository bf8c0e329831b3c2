// The note of an article list being built and sent, and what is done with one left over.
#include "upload/interrupted_upload.h"

#include <string>

#include "core/error_note.h"
#include "platform/cp852.h"
#include "platform/file_error.h"
#include "upload/ledger.h"

namespace rd {

std::string interrupted_upload_message(std::string_view nr_kasy) {
  return cp852(" przerwane wysyłanie do kasy ") + std::string(nr_kasy) +
         cp852(" - cała lista pójdzie ponownie");
}

std::string unsettled_upload_message(std::string_view nr_kasy, std::string_view file,
                                     const platform::FileError& why) {
  const std::string head = cp852(" przerwane wysyłanie do kasy ") + std::string(nr_kasy) + " - ";
  return head +
         shortened(platform::with_file_error(file, why), kActivityMessageWidth - head.size());
}

bool begin_upload_note(platform::FileSystem& fs, std::string_view nr_kasy) {
  if (!fs.write_file(kUploadNote, std::string(nr_kasy) + "\r\n")) return false;
  // Synced with its folder before the build marks a row sent: a later sync of the ledger (a
  // posting makes every open table durable) must never outlast the note after a power cut.
  auto note = fs.open(kUploadNote, platform::OpenMode::ReadWrite, platform::Share::None);
  return note && note->sync() && fs.sync_directory("");
}

bool end_upload_note(platform::FileSystem& fs) {
  return platform::remove_if_present(fs, kUploadNote) || fs.write_file(kUploadNote, "");
}

namespace {

// Says that the note of register `number` could not be settled because of `file` and `why`.
void tell_unsettled(Context& ctx, ActivityLog& log, const std::string& number,
                    std::string_view file, const platform::FileError& why) {
  log.add(unsettled_upload_message(number, file, why));
  append_error_note(ctx.fs, ctx.clock, "Nie wyslano",
                    cp852("Kasa ") + number +
                        cp852(" - przerwanego wysyłania towarów nie rozliczono: ") +
                        platform::with_file_error(file, why) +
                        cp852("; lista towarów nie będzie budowana, dopóki się to nie uda"),
                    NoteRepeat::kNotTwiceInARow);
}

}  // namespace

bool resend_after_interrupted_upload(Context& ctx, ActivityLog& log) {
  if (!ctx.fs.exists(kUploadNote)) return true;
  std::string text;
  if (!ctx.fs.read_file(kUploadNote, &text)) {
    tell_unsettled(ctx, log, "??", kUploadNote, ctx.fs.last_error());
    return false;
  }
  const std::string number = text.substr(0, text.find('\r'));
  if (!number.empty()) {
    platform::FileError why;
    const LedgerRowsRemoval removal = USUN_KASE_Z_AS5471(ctx, number, &why);
    if (removal == LedgerRowsRemoval::kNotRemoved) {
      tell_unsettled(ctx, log, number, "AS5471.DBF", why);
      return false;
    }
    if (removal == LedgerRowsRemoval::kRemoved) log.add(interrupted_upload_message(number));
  }
  end_upload_note(ctx.fs);
  return true;
}

}  // namespace rd
