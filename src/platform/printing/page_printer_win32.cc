// The page printer on Windows, drawn through GDI: a printer device context opened by the printer's
// name, a document of pages, fonts chosen by name, size, weight, slant and underline. Our device
// units (120 per inch from the paper's top left corner) are mapped onto the printer's resolution,
// so callers see the same measures as everywhere else. A printer name that is a path ending in
// ".pdf" prints through the system's "Microsoft Print to PDF" printer into that file.
//
// The ready test is the state of the default printer: it exists, is not paused, not offline and
// reports no error that needs someone at the printer.
#include <windows.h>
// (after windows.h)
#include <winspool.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp852.h"
#include "platform/file_system.h"
#include "platform/printing/page_printer.h"
#include "platform/text.h"

namespace rd::platform {

namespace {

std::wstring wide_from_cp852(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(static_cast<wchar_t>(unicode_of_cp852(c)));
  return out;
}

// The CP852 form of a printer name (characters outside the code page become '?').
std::string cp852_from_wide(const std::wstring& text) {
  std::string out;
  for (wchar_t w : text) {
    if (w < 0x80) {
      out.push_back(static_cast<char>(w));
      continue;
    }
    char byte = '?';
    for (int b = 0x80; b < 0x100; ++b) {
      if (unicode_of_cp852(static_cast<unsigned char>(b)) == static_cast<char32_t>(w)) {
        byte = static_cast<char>(b);
        break;
      }
    }
    out.push_back(byte);
  }
  return out;
}

constexpr wchar_t kPdfPrinter[] = L"Microsoft Print to PDF";

class GdiPagePrinter : public PagePrinter {
 public:
  // `device` is the printer's name; `output` (when not empty) the file the job is written to.
  GdiPagePrinter(std::wstring device, std::wstring output)
      : device_(std::move(device)), output_(std::move(output)) {}
  ~GdiPagePrinter() override {
    if (in_document_) AbortDoc(dc_);
    if (dc_) DeleteDC(dc_);
    if (font_handle_) DeleteObject(font_handle_);
  }
  GdiPagePrinter(const GdiPagePrinter&) = delete;
  GdiPagePrinter& operator=(const GdiPagePrinter&) = delete;

  // Opens the printer's device context with the printer's own default settings.
  bool open() {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(device_.data(), &printer, nullptr)) return false;
    LONG size = DocumentPropertiesW(nullptr, printer, device_.data(), nullptr, nullptr, 0);
    if (size > 0) {
      devmode_.assign(static_cast<size_t>(size), 0);
      if (DocumentPropertiesW(nullptr, printer, device_.data(), mode(), nullptr, DM_OUT_BUFFER) !=
          IDOK) {
        devmode_.clear();
      }
    }
    ClosePrinter(printer);
    dc_ = CreateDCW(L"WINSPOOL", device_.c_str(), nullptr, devmode_.empty() ? nullptr : mode());
    return dc_ != nullptr;
  }

  bool start_document(std::string_view title) override {
    if (!dc_ || in_document_) return false;
    apply_orientation();
    std::wstring name = wide_from_cp852(title);
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = name.c_str();
    info.lpszOutput = output_.empty() ? nullptr : output_.c_str();
    if (StartDocW(dc_, &info) <= 0) return false;
    in_document_ = true;
    if (StartPage(dc_) <= 0) return false;
    prepare_page();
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
    if (!in_document_ || cp852_text.empty()) return 0;
    for (; pending_breaks_ > 0; --pending_breaks_) {
      EndPage(dc_);
      apply_orientation();
      StartPage(dc_);
      prepare_page();
      ++pages_;
    }
    apply_font();
    std::wstring text = wide_from_cp852(cp852_text);
    TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
    SIZE extent{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &extent);
    return extent.cx;
  }

  PageMetrics metrics() const override {
    PageMetrics m;
    if (!dc_) return m;
    const int dpi_x = std::max(1, GetDeviceCaps(dc_, LOGPIXELSX));
    const int dpi_y = std::max(1, GetDeviceCaps(dc_, LOGPIXELSY));
    m.page_width = MulDiv(GetDeviceCaps(dc_, PHYSICALWIDTH), kUnitsPerInch, dpi_x);
    m.page_height = MulDiv(GetDeviceCaps(dc_, PHYSICALHEIGHT), kUnitsPerInch, dpi_y);
    m.left_margin = MulDiv(GetDeviceCaps(dc_, PHYSICALOFFSETX), kUnitsPerInch, dpi_x);
    m.top_margin = MulDiv(GetDeviceCaps(dc_, PHYSICALOFFSETY), kUnitsPerInch, dpi_y);
    m.char_height = static_cast<int>(font_.points * kUnitsPerInch / 72.0 + 0.5);
    // After new_page() the next page is the one drawn on: it starts in the orientation in force,
    // which may not be the one of the page the device context still holds.
    const bool page_landscape =
        !devmode_.empty() &&
        reinterpret_cast<const DEVMODEW*>(devmode_.data())->dmOrientation == DMORIENT_LANDSCAPE;
    if (pending_breaks_ > 0 && landscape_ != page_landscape) {
      std::swap(m.page_width, m.page_height);
      std::swap(m.left_margin, m.top_margin);
    }
    return m;
  }

  bool end_document() override {
    if (!in_document_) return false;
    in_document_ = false;
    bool ok = EndPage(dc_) > 0;
    return EndDoc(dc_) > 0 && ok;
  }

  int pages() const override { return pages_; }

 private:
  DEVMODEW* mode() { return reinterpret_cast<DEVMODEW*>(devmode_.data()); }

  // The orientation of the pages started from now on (ResetDC works between pages only).
  void apply_orientation() {
    if (devmode_.empty()) return;
    short want = landscape_ ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (mode()->dmOrientation == want && (mode()->dmFields & DM_ORIENTATION)) return;
    mode()->dmOrientation = want;
    mode()->dmFields |= DM_ORIENTATION;
    ResetDCW(dc_, mode());
  }

  // Our units on this page: 120 per inch, counted from the paper's corner rather than from the
  // printable area where the printer's own origin lies. A new page starts with fresh attributes.
  void prepare_page() {
    const int dpi_x = std::max(1, GetDeviceCaps(dc_, LOGPIXELSX));
    const int dpi_y = std::max(1, GetDeviceCaps(dc_, LOGPIXELSY));
    SetMapMode(dc_, MM_ANISOTROPIC);
    SetWindowExtEx(dc_, kUnitsPerInch, kUnitsPerInch, nullptr);
    SetViewportExtEx(dc_, dpi_x, dpi_y, nullptr);
    SetViewportOrgEx(dc_, -GetDeviceCaps(dc_, PHYSICALOFFSETX),
                     -GetDeviceCaps(dc_, PHYSICALOFFSETY), nullptr);
    SetTextAlign(dc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(0, 0, 0));
    font_ready_ = false;
  }

  // The font of `font_`, in our units: its height from the point size, every character 1/cpi inch
  // wide when a pitch is asked for.
  void apply_font() {
    if (font_ready_) return;
    LOGFONTW lf{};
    const double points = font_.points > 0 ? font_.points : 12;
    lf.lfHeight = -static_cast<LONG>(points * kUnitsPerInch / 72.0 + 0.5);
    lf.lfWidth = font_.cpi > 0 ? static_cast<LONG>(kUnitsPerInch / font_.cpi + 0.5) : 0;
    lf.lfWeight = font_.weight > 0 ? std::clamp(font_.weight, 100, 900) : FW_NORMAL;
    lf.lfItalic = font_.italic ? TRUE : FALSE;
    lf.lfUnderline = font_.underline ? TRUE : FALSE;
    lf.lfCharSet = EASTEUROPE_CHARSET;  // the Polish letters
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = static_cast<BYTE>((font_.cpi > 0 ? FIXED_PITCH : DEFAULT_PITCH) |
                                            (font_.cpi > 0 ? FF_MODERN : FF_DONTCARE));
    std::wstring face = wide_from_cp852(font_.name);
    face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT created = CreateFontIndirectW(&lf);
    if (created) {
      SelectObject(dc_, created);
      if (font_handle_) DeleteObject(font_handle_);
      font_handle_ = created;
    }
    font_ready_ = true;
  }

  std::wstring device_, output_;
  std::vector<char> devmode_;
  HDC dc_ = nullptr;
  HFONT font_handle_ = nullptr;
  FontSpec font_;
  bool font_ready_ = false;
  bool in_document_ = false;
  bool landscape_ = false;
  int pages_ = 0;
  int pending_breaks_ = 0;
};

std::wstring full_path(const std::wstring& relative) {
  DWORD n = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
  if (n == 0) return relative;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(relative.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return out;
}

}  // namespace

bool is_pdf_printer_name(std::string_view name) {
  name = trimmed(name, kBlankOrTab);
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".pdf";
}

std::unique_ptr<PagePrinter> create_page_printer(std::string_view name, FileError* why) {
  std::unique_ptr<GdiPagePrinter> printer;
  if (is_pdf_printer_name(name)) {
    const std::wstring path = full_path(wide_from_cp852(normalize_file_name(name)));
    // The file made first, so that the reason it cannot be is known (the printer would only
    // fail at the end of the document, without one).
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      if (why != nullptr) *why = file_error_from_win32(GetLastError());
      return nullptr;
    }
    CloseHandle(probe);
    printer = std::make_unique<GdiPagePrinter>(kPdfPrinter, path);
  } else {
    std::string_view device = trimmed(name, kBlankOrTab);
    if (device.empty()) return nullptr;
    printer = std::make_unique<GdiPagePrinter>(wide_from_cp852(device), std::wstring());
  }
  if (!printer->open()) return nullptr;
  return printer;
}

std::string default_printer_name() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return {};
  name.resize(wcsnlen(name.c_str(), name.size()));
  return cp852_from_wide(name);
}

bool default_printer_ready() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return false;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return false;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  bool ready = false;
  if (needed > 0) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      const DWORD not_ready = PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR |
                              PRINTER_STATUS_PENDING_DELETION | PRINTER_STATUS_PAPER_JAM |
                              PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_OFFLINE |
                              PRINTER_STATUS_NOT_AVAILABLE | PRINTER_STATUS_NO_TONER |
                              PRINTER_STATUS_USER_INTERVENTION | PRINTER_STATUS_DOOR_OPEN |
                              PRINTER_STATUS_PAPER_PROBLEM;
      ready = (info->Status & not_ready) == 0 &&
              (info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) == 0;
    }
  }
  ClosePrinter(printer);
  return ready;
}

}  // namespace rd::platform
