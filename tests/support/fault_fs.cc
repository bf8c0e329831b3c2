// The fault-injecting file system: wrapped files report each write before doing it.
#include "support/fault_fs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace rd::test {

namespace {

class FaultFile : public ForwardingFile {
 public:
  // Holds a reference to the file system that made it, so that file system must outlive each file
  // it opened.
  FaultFile(FaultFileSystem& fs, std::unique_ptr<platform::File> real, std::string name)
      : ForwardingFile(std::move(real)), fs_(fs), name_(std::move(name)) {}
  bool write_at(uint64_t offset, const void* data, size_t length) override {
    // The fault is decided first, and a refused write never reaches the real file here. Any torn
    // half was already put there by before_write, directly through inner(), so it isn't counted as
    // another write.
    return go_ahead(fs_.before_write(inner(), name_, offset, data, length)) &&
           inner().write_at(offset, data, length);
  }
  bool append(const void* data, size_t length) override {
    // An append is reported as a write at the current end, so the log has a real offset and
    // keep_bytes finds nothing to save but the length. An unreadable length counts as 0.
    int64_t end = inner().size();
    return go_ahead(fs_.before_write(inner(), name_, static_cast<uint64_t>(end < 0 ? 0 : end), data,
                                     length)) &&
           inner().append(data, length);
  }
  bool truncate(uint64_t length) override {
    // Null data marks a truncation: keep_bytes then saves the whole tail from the new length on,
    // and nothing is ever torn.
    return go_ahead(fs_.before_write(inner(), name_, length, nullptr, 0)) &&
           inner().truncate(length);
  }
  bool sync() override {
    // Undo records may be dropped only after the real sync succeeded; otherwise a power cut would
    // leave bytes in place that never became durable.
    if (!inner().sync()) return false;
    fs_.synced(name_);
    return true;
  }
  bool close() override {
    // The real file is closed even when an error is to be reported, so its handle isn't left open.
    const bool closed = inner().close();
    return go_ahead(fs_.before_close(name_)) && closed;
  }
  platform::FileError last_error() const override {
    return injected_.known() ? injected_ : inner().last_error();
  }

 private:
  // True when the call may go on; otherwise keeps `err` as its reason.
  bool go_ahead(int err) {
    // A call that goes ahead clears the earlier injected reason, so last_error() falls back to the
    // real file's.
    injected_ = err == 0 ? platform::FileError{} : platform::file_error_from_errno(err);
    return err == 0;
  }

  FaultFileSystem& fs_;
  std::string name_;
  platform::FileError injected_;  // the reason of this file's latest failure made by the double
};

// A name as the power-cut bookkeeping compares it: normalized, lower-cased.
std::string key_of(std::string_view name) {
  std::string out = platform::normalize_file_name(name);
  for (char& c : out) {
    c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The folder of a name as key_of gives it ("" for the working directory).
std::string folder_key(std::string_view name) {
  const std::string key = key_of(name);
  const size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// The last component of a path, lower-cased.
std::string base_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string out(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool FaultFileSystem::is_failing_file(std::string_view name) const {
  // Only last components are compared, so "data/A.DAT" matches a failing file given as "a.dat", in
  // whatever folder. An empty failing_file_ means none is set.
  return !failing_file_.empty() && base_name(name) == base_name(failing_file_);
}

int FaultFileSystem::before_write(platform::File& file, std::string_view name, uint64_t offset,
                                  const void* data, size_t length) {
  const int err = write_fault(file, name, offset, data, length);
  // Half is rounded down: 5 bytes leave 2. A single byte has no half to write, and a truncation
  // has no data.
  if (err != 0 && tear_failed_ && data && length > 1) file.write_at(offset, data, length / 2);
  return err;
}

int FaultFileSystem::write_fault(platform::File& file, std::string_view name, uint64_t offset,
                                 const void* data, size_t length) {
  log_.push_back({std::string(name), offset, length, file.size()});
  if (is_failing_file(name)) {
    // Writes to the failing file return from this block, so they neither advance writes_ nor leave
    // undo records, even when its failing point is not kWrite.
    if (failing_point_ != Point::kWrite) return 0;
    // With failing_from_ at 3, writes 1 and 2 pass, and the third and later ones fail.
    return ++failing_writes_ >= failing_from_ ? failing_errno_ : 0;
  }
  ++writes_;
  // Runs before the fault is chosen, so a sync made in the callback still spares those bytes from
  // a power cut at this same write.
  if (before_counted_write) before_counted_write(writes_);
  // Without the nth_ > 0 test, an nth_ of 0 would fail every write, as writes_ is at least 1 here.
  if (fault_ == Fault::Full && nth_ > 0 && writes_ >= nth_) return fault_errno_;
  if (cutting_power()) {
    // The Nth write must not be recorded, since it hasn't happened; cut_power doesn't return.
    // Earlier writes save what they are about to replace.
    if (writes_ == nth_) cut_power(name, offset, data, length);
    keep_bytes(file, name, offset, length, data == nullptr);
    return 0;
  }
  if (writes_ != nth_) return 0;
  switch (fault_) {
    case Fault::None:
    case Fault::PowerCut:
    case Fault::TornPowerCut:
      return 0;
    case Fault::Fail:
    case Fault::Full:
      return fault_errno_;
    case Fault::TornKill:
      if (data && length > 1) file.write_at(offset, data, length / 2);
      [[fallthrough]];
    case Fault::Kill:
      // _exit runs no destructors and flushes no stdio buffers, so nothing gets tidied up on the
      // way out, as in a real kill.
      _exit(kKilledExitCode);
  }
  return 0;
}

void FaultFileSystem::keep_bytes(platform::File& file, std::string_view name, uint64_t offset,
                                 size_t length, bool truncating) {
  Undo u{Undo::Kind::kBytes, std::string(name)};
  u.size = file.size();
  u.offset = offset;
  const uint64_t old_end = static_cast<uint64_t>(std::max<int64_t>(u.size, 0));
  // Only bytes that exist can be replaced. In a file of 100 bytes, writing 20 at 90 saves 10,
  // writing at 100 saves none, and truncating to 60 saves the last 40.
  const uint64_t end = truncating ? old_end : std::min<uint64_t>(offset + length, old_end);
  if (end > offset) {
    u.bytes.resize(end - offset);
    const int64_t got = file.read_at(offset, u.bytes.data(), u.bytes.size());
    u.bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  }
  undo_.push_back(std::move(u));
}

int64_t FaultFileSystem::content_of(std::string_view name, std::string* out) {
  out->clear();
  // Tells a missing file (-1) from an empty one (0); undoing a rename depends on the difference.
  if (!real_.exists(name)) return -1;
  real_.read_file(name, out);
  return static_cast<int64_t>(out->size());
}

void FaultFileSystem::synced(std::string_view name) {
  const std::string key = key_of(name);
  // Creations, renames and removals stay undoable here, because a file's sync doesn't make its
  // folder entry durable.
  std::erase_if(
      undo_, [&](const Undo& u) { return u.kind == Undo::Kind::kBytes && key_of(u.name) == key; });
}

bool FaultFileSystem::sync_directory(std::string_view name) {
  const std::string key = key_of(name);
  std::erase_if(undo_, [&](const Undo& u) {
    // Only entries directly in the folder match: syncing "a" settles "a/x" but not "a/b/x". A
    // rename is filed under its new name, so the target's folder is the one that counts.
    return u.kind != Undo::Kind::kBytes && folder_key(u.name) == key;
  });
  return real_.sync_directory(name);
}

void FaultFileSystem::cut_power(std::string_view name, uint64_t offset, const void* data,
                                size_t length) {
  // Newest first matters: each record describes the state just before its own step, and a file
  // renamed after a write must get its old name back before that write's record can find it.
  for (auto u = undo_.rbegin(); u != undo_.rend(); ++u) {
    switch (u->kind) {
      case Undo::Kind::kBytes:
        if (auto f = real_.open(u->name, platform::OpenMode::ReadWrite, platform::Share::None)) {
          // Bytes go back before the length is set. A file cut from 100 to 60 regains its 40
          // bytes; one grown from 100 to 120 has none saved and is only shortened.
          if (!u->bytes.empty()) f->write_at(u->offset, u->bytes.data(), u->bytes.size());
          f->truncate(static_cast<uint64_t>(std::max<int64_t>(u->size, 0)));
        }
        break;
      case Undo::Kind::kCreated:
        real_.remove(u->name);
        break;
      case Undo::Kind::kRenamed:
        real_.rename(u->name, u->other);
        // Restores the file the rename had replaced, even an empty one; -1 means the target didn't
        // exist.
        if (u->size >= 0) real_.write_file(u->name, u->bytes);
        break;
      case Undo::Kind::kRemoved:
        real_.write_file(u->name, u->bytes);
        break;
      case Undo::Kind::kMadeFolder:
        real_.remove_directory(u->name);
        break;
    }
  }
  // The torn half lands only where the file reaches: a write past the end that survives would
  // have taken the file's length with it, and the writes before it that made that length are gone.
  if (fault_ == Fault::TornPowerCut && data && length > 1) {
    auto f = real_.open(name, platform::OpenMode::ReadWrite, platform::Share::None);
    // An offset equal to the length is allowed, as for an append. If the file fell back to 100
    // bytes, a write at 200 leaves nothing.
    if (f && f->size() >= 0 && offset <= static_cast<uint64_t>(f->size())) {
      f->write_at(offset, data, length / 2);
    }
  }
  _exit(kKilledExitCode);
}

int FaultFileSystem::before_close(std::string_view name) const {
  return is_failing_file(name) && failing_point_ == Point::kClose ? failing_errno_ : 0;
}

std::unique_ptr<platform::File> FaultFileSystem::open(std::string_view name,
                                                      platform::OpenMode mode,
                                                      platform::Share share,
                                                      platform::OpenStatus* status) {
  own_error_ = false;
  if (is_failing_file(name) && failing_point_ == Point::kOpen && mode != platform::OpenMode::Read) {
    if (status) *status = platform::OpenStatus::Error;
    error_ = platform::file_error_from_errno(failing_errno_);
    own_error_ = true;
    return nullptr;
  }
  const bool creating = mode == platform::OpenMode::Create || mode == platform::OpenMode::Append;
  // Must be asked before the real open, which may itself create the file.
  const bool existed = real_.exists(name);
  Undo truncated{Undo::Kind::kBytes, std::string(name)};
  if (cutting_power() && existed && mode == platform::OpenMode::Create) {
    // Creating over an existing file discards its content without any write_at, so the whole of it
    // is saved beforehand and recorded only if the open succeeds.
    truncated.size = content_of(name, &truncated.bytes);
  }
  auto file = real_.open(name, mode, share, status);
  if (!file) return nullptr;
  if (cutting_power() && creating) {
    if (!existed) {
      undo_.push_back({Undo::Kind::kCreated, std::string(name)});
    } else if (mode == platform::OpenMode::Create) {
      undo_.push_back(std::move(truncated));
    }
  }
  return std::make_unique<FaultFile>(*this, std::move(file), std::string(name));
}

bool FaultFileSystem::refused(std::string_view name) {
  // Also clears own_error_ when the name isn't refused, so that a real failure afterwards reports
  // the real reason.
  own_error_ = is_failing_file(name) && failing_point_ == Point::kRemove;
  if (own_error_) error_ = platform::file_error_from_errno(failing_errno_);
  return own_error_;
}

bool FaultFileSystem::remove(std::string_view name) {
  if (refused(name)) return false;
  Undo u{Undo::Kind::kRemoved, std::string(name)};
  const bool kept = cutting_power() && content_of(name, &u.bytes) >= 0;
  if (!real_.remove(name)) return false;
  if (kept) undo_.push_back(std::move(u));
  return true;
}

bool FaultFileSystem::rename(std::string_view from, std::string_view to) {
  // The short circuit keeps the reason: were `to` checked after `from` was refused, own_error_
  // could be reset.
  if (refused(from) || refused(to)) return false;
  Undo u{Undo::Kind::kRenamed, std::string(to), std::string(from)};
  if (cutting_power()) u.size = content_of(to, &u.bytes);
  if (!real_.rename(from, to)) return false;
  if (cutting_power()) undo_.push_back(std::move(u));
  return true;
}

bool FaultFileSystem::make_directory(std::string_view name) {
  const bool existed = real_.exists(name);
  if (!real_.make_directory(name)) return false;
  // A folder that was already there gets no record, or a power cut would try to remove it.
  if (cutting_power() && !existed) undo_.push_back({Undo::Kind::kMadeFolder, std::string(name)});
  return true;
}

bool FaultFileSystem::write_file(std::string_view name, std::string_view data) {
  // Goes through this class's open and the wrapped file, so the write is counted and can fail like
  // any other.
  auto f = open(name, platform::OpenMode::Create, platform::Share::None);
  if (!f) return false;
  if (f->write_at(0, data.data(), data.size()) && f->close()) return true;
  // The reason lives in the file object, which is gone after the return, so it is copied here,
  // whether injected or real.
  error_ = f->last_error();
  own_error_ = true;
  return false;
}

bool FaultFileSystem::append_file(std::string_view name, std::string_view data) {
  auto f = open(name, platform::OpenMode::Append, platform::Share::None);
  if (!f) return false;
  if (f->append(data.data(), data.size()) && f->close()) return true;
  error_ = f->last_error();
  own_error_ = true;
  return false;
}

platform::FileError FaultFileSystem::last_error() const {
  return own_error_ ? error_ : real_.last_error();
}

}  // namespace rd::test
