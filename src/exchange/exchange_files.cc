// Writing the upload file "DATA_IN.TXT" whole, from its start.
#include "exchange/exchange_files.h"

namespace rd {

namespace {
// Buffers the upload file in memory and writes it out in pieces of about this size. begin() resets
// all state, add_line() fills the buffer, and finish() flushes the rest and closes. The first
// failure clears ok_ and stays in error_ until the next begin().
constexpr size_t kFlushAt = 64 * 1024;
}  // namespace

UploadFileWriter::~UploadFileWriter() {
  // Closes a file left open by an early exit; the outcome is dropped, so callers needing it must
  // call finish() themselves.
  if (file_) finish();
}

bool UploadFileWriter::begin(std::string_view control_line) {
  file_.reset();
  buffer_.clear();
  written_ = 0;
  lines_ = 0;
  error_ = {};
  file_ = fs_.open(name_, platform::OpenMode::Create, platform::Share::None);
  ok_ = file_ != nullptr;
  if (!ok_) {
    error_ = fs_.last_error();
    return false;
  }
  buffer_.append(control_line);
  lines_ = 1;
  return true;
}

void UploadFileWriter::add_line(std::string_view line) {
  if (!file_) return;
  buffer_.append(kCrLf);
  buffer_.append(line);
  ++lines_;
  if (buffer_.size() >= kFlushAt) flush();
}

void UploadFileWriter::flush() {
  if (!file_ || buffer_.empty()) return;
  if (ok_ && !file_->write_at(written_, buffer_.data(), buffer_.size())) {
    ok_ = false;
    error_ = file_->last_error();
  }
  written_ += buffer_.size();
  buffer_.clear();
}

bool UploadFileWriter::finish() {
  if (!file_) return false;
  buffer_.append(kCrLf);
  flush();
  // close() comes first in the condition so that it runs even after a failed write, whose earlier
  // reason is then kept.
  if (!file_->close() && ok_) {
    ok_ = false;
    error_ = file_->last_error();
  }
  file_.reset();
  return ok_;
}

bool write_sales_read_request(platform::FileSystem& fs, platform::FileError* why) {
  UploadFileWriter upload(fs);
  const bool written = upload.begin(kSalesReadRequest) && upload.finish();
  if (!written && why != nullptr) *why = upload.error();
  return written;
}

bool upload_file_worth_sending(platform::FileSystem& fs) {
  return fs.file_size(kUploadFile) > kUploadMinimumToSend;
}

}  // namespace rd
