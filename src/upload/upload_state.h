// What the article upload keeps for the whole run of the program. app's Link owns one and hands
// each part to the upload routine that uses it.
#pragma once

#include "upload/article_build_cache.h"

namespace rd {

struct UploadState {
  ArticleBuildCache article_build;  // the stock rows and selections kept between builds
  // The last build was held back by an Esc as the last key read, and the activity log said so.
  bool upload_held = false;
  // The last build wrote the upload file whole (every write and its close succeeded) and its
  // list has not been sent yet: the only state in which the send hands the file to the driver.
  bool list_written = false;
};

}  // namespace rd
