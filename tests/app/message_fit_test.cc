// Every text the program writes into the activity log or the status row fits its 80-column row
// whole, with the widest values its variable parts can take (register 10, a 13-digit code, an
// eight-digit document number, the largest amounts); and a text that does not fit (a driver's
// long error text) is shown shortened while the whole of it goes to the error log. Every one of
// these texts is CP852: none holds a byte sequence that is multi-byte UTF-8.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings_check.h"
#include "exchange/activity_log.h"
#include "exchange/driver.h"
#include "platform/cp852.h"
#include "platform/file_error.h"
#include "posting/posting_resume.h"
#include "posting/rounding.h"
#include "posting/sales_document.h"
#include "posting/side_copy.h"
#include "upload/interrupted_upload.h"
#include "upload/send_report.h"
#include "upload/upload_hold.h"
#include "wholesale/context_fixture.h"

namespace rd {
namespace {

std::vector<SettingProblem> problems(const std::vector<std::string>& names, char type) {
  std::vector<SettingProblem> out;
  for (const std::string& n : names) out.push_back({n, type});
  return out;
}

// The activity-log messages, each with its leading blank.
std::vector<std::string> activity_texts() {
  tables::MemReadReport damaged;
  damaged.whole = false;
  damaged.variables = 999;
  const std::vector<SettingProblem> all_vat =
      problems({"J_PTUA", "J_PTUB", "J_PTUC", "J_PTUD", "J_PTUE", "J_PTUF"}, 0);
  const std::vector<SettingProblem> all_wrong =
      problems({"J_NAZWA", "J_MAG_K", "J_MAG_U", "J_PTUA", "J_PTUB", "J_PTUC", "J_PTUD", "J_PTUE",
                "J_PTUF", "J_PTUZ"},
               'N');
  const std::string document = "SD 99999999";
  // The longest of the reasons told in Polish.
  const platform::FileError full{platform::FileErrorKind::kNoSpace, ENOSPC, ""};
  return {
      // article upload
      refusal_message("10", "5901234123457", true),
      refusal_message("10", "5901234123457", false),
      failed_send_message("10", std::string(200, 'E')),
      " " + driver_start_failure_text({}),
      interrupted_upload_message("10"),
      unsettled_upload_message("10", "AS5471.DBF", full),
      unwritten_upload_message("10", false, "DATA_IN.TXT", full),
      unwritten_upload_message("10", true, "DATA_IN.TXT", full),
      unwritten_upload_message("10", false, "5471UP.JRN", full),
      // Alt+W's answer per register
      resend_message("10", ResendResult::kNothingHeld, ""),
      resend_message("10", ResendResult::kSent, "9999"),
      resend_message("10", ResendResult::kRefusedAgain, "5901234123457"),
      resend_message("10", ResendResult::kFailed, std::string(200, 'E')),
      resend_message("10", ResendResult::kTableBusy, "as5471.dbf"),
      nothing_held_message(),
      upload_held_message(),
      upload_resumed_message(),
      // settings
      vat_groups_message(all_vat),
      damaged_settings_message(&damaged, {}),
      damaged_settings_message(nullptr, problems({"J_NAZWA", "J_MAG_K", "J_MAG_U"}, 'N')),
      damaged_settings_message(&damaged, all_wrong),
      // the erasing keys
      " " + platform::with_file_error(cp852("nie skasowano pliku ") + "5471ERRO.TXT", full),
      // sales readout
      cp852(" nie można zapisać pliku DATA_IN.TXT"),
      " " + platform::with_file_error(cp852("nie można zapisać pliku DATA_IN.TXT"), full),
      cp852(" kasa 10: brak nowego pliku DATA_OUT.TXT, nic nie wgrano"),
      // sales posting
      cp852(" problem z wgraniem odebranej sprzedaży"),
      cp852(" brak sprzedaży"),
      cp852(" nie zapisano sprzedaży - sprzedaż w 5471ERRO.TXT"),
      cp852(" licznik dowodów SD zajęty - sprzedaż w 5471ERRO.TXT"),
      " nie zapisano dowodu " + document + cp852(" - sprzedaż w 5471ERRO.TXT"),
      " nie dodano do sum dowodu " + document + " poz. 999",
      cp852(" nie zdjęto ze stanu: MAG Z INDEKS 12345678 ILOSC -99999999.999"),
      cp852(" nie zaokrąglono sum dowodu ") + document,
      journal_unwritten_message(true, "data_out.txt"),
      journal_unwritten_message(false, "data_out.txt"),
      // work kept aside while the database is busy
      cp852(" kasa 10: odłożono sprzedaż - licznik SD zajęty"),
      cp852(" kasa 10: odłożono sprzedaż - czeka wcześniejsza"),
      cp852(" kasa 10: sprzedaż odłożona czeka - nie można zapisać 5471SD.JRN"),
      cp852(" kasa 10: odłożono zdjęcie ze stanu ") + document + " poz. 999",
      cp852(" kasa 10: zdjęto ze stanu ") + document + cp852(" poz. 999 (odłożone)"),
      cp852(" nie potwierdzono zdjęcia ze stanu ") + document + " poz. 999",
      " odebrano " + document + "  na kwote  " +
          amount_text(-platform::Decimal::from_units(99999999999, 2)) + cp852(" ZŁ"),
      // the report of an interrupted posting at start-up
      cp852(" przerwane wgrywanie sprzedaży kasy 10 - sprzedaż w 5471ERRO.TXT"),
      cp852(" dowód ") + document + cp852(" nie zapisany - sprzedaż w 5471ERRO.TXT"),
      cp852(" dowód ") + document + cp852(" niekompletny - sprawdź 5471ERRO.TXT"),
      cp852(" nie wgrano sprzedaży z DATA_OUT.TXT - sprzedaż w 5471ERRO.TXT"),
      cp852(" dokończono dowód ") + document + ": " + document_lines_text(999),
      // sales the error log could not take (the longest of each kind of ending)
      " nie zapisano dowodu " + document + named_in_text(NamedIn::kSideCopy),
      " nie zapisano dowodu " + document + named_in_text(NamedIn::kNowhere),
      cp852(" przerwane wgrywanie sprzedaży kasy 10") + named_in_text(NamedIn::kSideCopy),
      cp852(" nie wgrano sprzedaży z DATA_OUT.TXT") + named_in_text(NamedIn::kSideCopy),
      " " + std::string(kSideCopy) + cp852(": urwany zapis na końcu pliku - nie można go usunąć"),
      // the readout archive at start-up
      cp852(" archiwum odczytów: usunięto dni 99999 sprzed 2026-12-15 (DNI=100000)"),
      // readouts held back
      cp852(" dysk pełny - odczyt kasy 10 wstrzymany"),
      cp852(" 5471SD.JRN niezakończony - odczyt kasy 10 wstrzymany"),
      " odczyt kasy 10 wznowiony",
  };
}

std::vector<std::string> status_texts() {
  return {
      cp852("Trwa odbiór sprzedaży z kasy 10 ..."),
      cp852("Trwa przesłanie danych do kasy 10 ..."),
      "Przesylam dane kasa 10 - czekac...",
      "Przesylam nie wyslane kartoteki, kasa 10 - czekac...",
      cp852("Ładuje sprzedaż do programu..."),
  };
}

class MessageFit : public ::testing::Test, public test::ContextFixture {
 protected:
  std::string error_log() {
    std::string text;
    fs.read_file("5471ERRO.TXT", &text);
    return text;
  }
};

TEST_F(MessageFit, EveryActivityLogTextIsShownWhole) {
  for (const std::string& text : activity_texts()) {
    SCOPED_TRACE(platform::utf8_from_cp852(text));
    link.log.LINIA = 0;
    link.log.add(text);
    const std::string line = link.log.TEKST[1];
    EXPECT_EQ(line.substr(8), text);  // not shortened
    EXPECT_LE(line.size(), 80u);
    EXPECT_EQ(screen.text(6).substr(0, line.size()), line);  // not cut at the edge
  }
  EXPECT_EQ(error_log(), "");  // nothing needed the error log
}

TEST_F(MessageFit, EveryStatusRowTextIsShownWhole) {
  for (const std::string& text : status_texts()) {
    SCOPED_TRACE(platform::utf8_from_cp852(text));
    EXPECT_LE(text.size(), 80u);
    screen.clear(22, 0, 22, 79);
    screen.say(22, 0, text);
    EXPECT_EQ(screen.text(22).substr(0, text.size()), text);
  }
}

// The length of the multi-byte UTF-8 sequence at `text[i]`, or 0 when none starts there.
size_t utf8_sequence_at(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = i + 1; k < i + length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

TEST(Utf8Sequence, FoundInUtf8AndNotInTheSameTextInCp852) {
  EXPECT_EQ(utf8_sequence_at("ż", 0), 2u);
  EXPECT_EQ(utf8_sequence_at("€", 0), 3u);
  const std::string polish = cp852("odłożona w ŁÓDŹ, sprzedaż się nie zgadza");
  for (size_t i = 0; i < polish.size(); ++i) EXPECT_EQ(utf8_sequence_at(polish, i), 0u) << i;
}

TEST(MessageTexts, EveryTextIsCp852) {
  std::vector<std::string> texts = activity_texts();
  for (const std::string& text : status_texts()) texts.push_back(text);
  for (const std::string& text : texts) {
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(utf8_sequence_at(text, i), 0u) << "UTF-8 at " << i << " of: " << text;
    }
  }
}

TEST_F(MessageFit, TooLongATextIsShortenedOnScreenAndWholeInTheErrorLog) {
  const std::string driver_text =
      "E;0;communication timeout on COM1 while waiting for the register to acknowledge the "
      "article table transfer";
  link.log.add(" " + driver_text);
  const std::string line = link.log.TEKST[1];
  EXPECT_EQ(line.substr(8),
            " E;0;communication timeout on COM1 while waiting for the register to...");
  EXPECT_EQ(screen.text(6).substr(0, line.size()), line);
  const std::string record = cp852("\r\nPełny komunikat 10:00 15.05\r\n") + driver_text + "\r\n";
  EXPECT_EQ(error_log(), record);
  // The same text again at once (the next cycle's readout): a second line, no second record.
  link.log.add(" " + driver_text);
  EXPECT_EQ(link.log.LINIA, 2);
  EXPECT_EQ(error_log(), record);
  // Once something else was logged, the text is recorded again.
  const std::string other(100, 'x');
  link.log.add(" " + other);
  link.log.add(" " + driver_text);
  EXPECT_EQ(error_log(),
            record + cp852("\r\nPełny komunikat 10:00 15.05\r\n") + other + "\r\n" + record);
}

TEST(Shortened, CutsAfterAWholeWordWhenOneEndsLateEnoughAndAlwaysFits) {
  struct Case {
    const char* text;
    size_t width;
    const char* expected;
  };
  const Case cases[] = {
      {"krotki", 10, "krotki"},
      {"dokladnie10", 11, "dokladnie10"},
      {"jeden dwa trzy cztery", 16, "jeden dwa..."},
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefg..."},   // no blank: as many characters as fit
      {"a bcdefghijklmnopqrstuvwxyz", 10, "a bcdef..."},  // the only word end comes too early
  };
  for (const Case& c : cases) {
    const std::string out = shortened(c.text, c.width);
    EXPECT_EQ(out, c.expected) << c.text;
    EXPECT_LE(out.size(), c.width) << c.text;
  }
}

}  // namespace
}  // namespace rd
