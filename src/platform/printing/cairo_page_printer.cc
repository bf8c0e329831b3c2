// The page printer drawn with cairo into PDF (fonts found through fontconfig, so "Courier New"
// comes out as its metric twin where it is not installed), delivered to a file or a CUPS queue.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cp852.h"
#include "platform/file_system.h"
#include "platform/printing/page_printer.h"
#include "platform/text.h"

#ifdef RD_HAVE_CAIRO
#include <cairo-pdf.h>
#include <cairo.h>
#endif
#ifdef RD_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace rd::platform {

namespace {

#ifdef RD_HAVE_CAIRO

// A4 in device units (8.27 x 11.69 inches) and the unprintable band a page printer leaves.
constexpr int kA4Width = 992, kA4Height = 1403;
constexpr int kUnprintable = 30;  // a quarter of an inch
constexpr double kPointsPerUnit = 72.0 / kUnitsPerInch;

class CairoPagePrinter : public PagePrinter {
 public:
  // `pdf_path` is where cairo writes; `queue` (when not empty) gets the file as a job at the end.
  CairoPagePrinter(std::string pdf_path, std::string queue)
      : path_(std::move(pdf_path)), queue_(std::move(queue)) {}
  ~CairoPagePrinter() override {
    release();
    if (!queue_.empty()) unlink(path_.c_str());
  }

  bool open() {
    surface_ = cairo_pdf_surface_create(path_.c_str(), kA4Width * kPointsPerUnit,
                                        kA4Height * kPointsPerUnit);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return false;
    cr_ = cairo_create(surface_);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }

  bool start_document(std::string_view title) override {
    if (!cr_) return false;
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE,
                                   utf8_from_cp852(title).c_str());
    title_ = std::string(title);
    begin_page();
    pages_ = 1;
    return true;
  }

  void set_landscape(bool landscape) override { landscape_ = landscape; }

  // The page is started when something is drawn on it, so a break at the very end of the
  // document leaves no empty page behind.
  void new_page() override { ++pending_breaks_; }

  void set_font(const FontSpec& font) override {
    font_ = font;
    font_ready_ = false;
  }
  const FontSpec& font() const override { return font_; }

  int draw_text(int x, int y, std::string_view cp852_text) override {
    if (cp852_text.empty()) return 0;
    for (; pending_breaks_ > 0; --pending_breaks_) {
      cairo_show_page(cr_);
      ++pages_;
      begin_page();
    }
    apply_font();
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    std::string utf8 = utf8_from_cp852(cp852_text);
    cairo_move_to(cr_, x, y + fe.ascent);
    cairo_show_text(cr_, utf8.c_str());
    double end_x = x, end_y = 0;
    cairo_get_current_point(cr_, &end_x, &end_y);
    if (font_.underline) {
      double line_y = y + fe.ascent + fe.descent / 2;
      cairo_set_line_width(cr_, 1);
      cairo_move_to(cr_, x, line_y);
      cairo_line_to(cr_, end_x, line_y);
      cairo_stroke(cr_);
    }
    return static_cast<int>(end_x - x + 0.5);
  }

  PageMetrics metrics() const override {
    PageMetrics m;
    // After new_page() the next page is the one drawn on, in the orientation in force.
    const bool landscape = pending_breaks_ > 0 ? landscape_ : page_landscape_;
    m.page_width = landscape ? kA4Height : kA4Width;
    m.page_height = landscape ? kA4Width : kA4Height;
    m.top_margin = kUnprintable;
    m.left_margin = kUnprintable;
    m.char_height = static_cast<int>(font_.points * kUnitsPerInch / 72.0 + 0.5);
    return m;
  }

  bool end_document() override {
    if (!cr_) return false;
    release();
    if (queue_.empty()) return true;
#ifdef RD_HAVE_CUPS
    return cupsPrintFile(queue_.c_str(), path_.c_str(), utf8_from_cp852(title_).c_str(), 0,
                         nullptr) > 0;
#else
    return false;
#endif
  }

  int pages() const override { return pages_; }

 private:
  void begin_page() {
    page_landscape_ = landscape_;
    double w = (page_landscape_ ? kA4Height : kA4Width) * kPointsPerUnit;
    double h = (page_landscape_ ? kA4Width : kA4Height) * kPointsPerUnit;
    cairo_pdf_surface_set_size(surface_, w, h);
    cairo_identity_matrix(cr_);
    cairo_scale(cr_, kPointsPerUnit, kPointsPerUnit);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    font_ready_ = false;
  }

  // Selects the font face and scales it so that every character advances 1/cpi inch.
  void apply_font() {
    if (font_ready_) return;
    cairo_select_font_face(cr_, font_.name.c_str(),
                           font_.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font_.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    double size = (font_.points > 0 ? font_.points : 12) * kUnitsPerInch / 72.0;
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, size, size);
    cairo_set_font_matrix(cr_, &m);
    if (font_.cpi > 0) {
      cairo_text_extents_t te;
      cairo_text_extents(cr_, "0", &te);
      if (te.x_advance > 0) {
        m.xx = size * (kUnitsPerInch / font_.cpi) / te.x_advance;
        cairo_set_font_matrix(cr_, &m);
      }
    }
    font_ready_ = true;
  }

  void release() {
    if (cr_) cairo_destroy(cr_), cr_ = nullptr;
    if (surface_) {
      cairo_surface_finish(surface_);
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
  }

  std::string path_, queue_, title_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  FontSpec font_;
  bool font_ready_ = false;
  bool landscape_ = false, page_landscape_ = false;
  int pages_ = 0;
  int pending_breaks_ = 0;
};

#endif  // RD_HAVE_CAIRO

}  // namespace

bool is_pdf_printer_name(std::string_view name) {
  name = trimmed(name, kBlankOrTab);
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'p' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'd' &&
         std::tolower(static_cast<unsigned char>(ext[3])) == 'f';
}

std::unique_ptr<PagePrinter> create_page_printer(std::string_view name, FileError* why) {
#ifdef RD_HAVE_CAIRO
  if (is_pdf_printer_name(name)) {
    // The file made first through the file layer, which keeps the reason it cannot be.
    FileSystem& files = given_name_file_system();
    if (files.open(name, OpenMode::Create, Share::None) == nullptr) {
      if (why != nullptr) *why = files.last_error();
      return nullptr;
    }
    auto printer = std::make_unique<CairoPagePrinter>(normalize_file_name(name), std::string());
    if (!printer->open()) return nullptr;
    return printer;
  }
#ifdef RD_HAVE_CUPS
  std::string queue(trimmed(name, kBlankOrTab));
  if (queue.empty()) return nullptr;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
  if (!dest) return nullptr;
  cupsFreeDests(1, dest);
  char tmp[] = "/tmp/rd5471-print-XXXXXX";
  int fd = mkstemp(tmp);
  if (fd < 0) return nullptr;
  close(fd);
  auto printer = std::make_unique<CairoPagePrinter>(tmp, queue);
  if (!printer->open()) return nullptr;
  return printer;
#endif
#endif
  (void)name;
  (void)why;
  return nullptr;
}

}  // namespace rd::platform

#if defined(__SANITIZE_ADDRESS__)
#define RD_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RD_LEAK_CHECKED 1
#endif
#endif
#if defined(RD_HAVE_CAIRO) && defined(RD_LEAK_CHECKED)
// fontconfig, which cairo asks for the fonts, keeps its configuration and font patterns for the
// life of the process and never frees them; the leak checker of a sanitizer build is told so
// for every program that prints, so that leaks of our own still end the run.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
