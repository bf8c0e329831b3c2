// The note of an article list being built and sent, and what the start-up does with one left over.
#include "upload/interrupted_upload.h"

#include <string>

#include "platform/cp852.h"
#include "upload/ledger.h"

namespace rd {

std::string interrupted_upload_message(std::string_view nr_kasy) {
  return cp852(" przerwane wysyłanie do kasy ") + std::string(nr_kasy) +
         cp852(" - cała lista pójdzie ponownie");
}

void begin_upload_note(platform::FileSystem& fs, std::string_view nr_kasy) {
  fs.write_file(kUploadNote, std::string(nr_kasy) + "\r\n");
}

void end_upload_note(platform::FileSystem& fs) { fs.remove(kUploadNote); }

void resend_after_interrupted_upload(Context& ctx, ActivityLog& log) {
  std::string text;
  if (!ctx.fs.exists(kUploadNote) || !ctx.fs.read_file(kUploadNote, &text)) return;
  const std::string number = text.substr(0, text.find('\r'));
  if (!number.empty() && USUN_KASE_Z_AS5471(ctx, number)) {
    log.add(interrupted_upload_message(number));
  }
  ctx.fs.remove(kUploadNote);
}

}  // namespace rd
