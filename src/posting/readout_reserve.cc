// The reserve of space and the settled journal a readout waits for.
#include "posting/readout_reserve.h"

#include <optional>
#include <string>

#include "posting/posting_journal.h"

namespace rd {
namespace {

// True when the posting journal is missing or finished.
bool journal_settled(platform::FileSystem& fs) {
  if (!fs.exists(kPostingJournal)) return true;
  std::string text;
  if (!fs.read_file(kPostingJournal, &text)) return false;
  const std::optional<PostingJournal> journal = parse_posting_journal(text);
  return journal && journal->finished;
}

// The reserve written out whole; a part that could be written is not kept.
bool make_reserve(platform::FileSystem& fs) {
  if (fs.file_size(kReserveFile) >= kReserveBytes) return true;
  fs.make_directory("robrd");
  auto file = fs.open(kReserveFile, platform::OpenMode::Create, platform::Share::None);
  const std::string zeros(static_cast<size_t>(kReserveBytes), '\0');
  if (file && file->write_at(0, zeros.data(), zeros.size()) && file->close()) return true;
  file.reset();
  fs.remove(kReserveFile);
  return false;
}

}  // namespace

ReadoutHold readout_hold(platform::FileSystem& fs) {
  if (!journal_settled(fs)) return ReadoutHold::kUnsettled;
  return make_reserve(fs) ? ReadoutHold::kNone : ReadoutHold::kNoRoom;
}

void give_back_reserve(platform::FileSystem& fs) { fs.remove(kReserveFile); }

}  // namespace rd
