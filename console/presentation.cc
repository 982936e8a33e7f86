// The banner and the progress line, shared by every phase.
#include "console/console.h"
#include "tambriel_version.h"

namespace tambriel {

namespace {

constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kWhite = 15;
constexpr uint8_t kProgressBar = 0x16;

}  // namespace

void ShowBanner(Console& console) {
  console.ClearScreen();
  console.NewLine();
  console.SetTextColor(kWhite);
  console.WriteLine("Tambriel V " TAMBRIEL_BANNER_VERSION);
  console.SetTextColor(kLightGrey);
  console.NewLine();
  // Notices written before the banner would be cleared with the screen.
  for (const std::string& line : console.notices()) console.WriteLine(line);
  console.NoticesShown();
}

void WriteProgressLine(Console& console, std::string_view text) {
  std::string line(1, static_cast<char>(kProgressBar));
  line += text;
  console.WriteLine(line);
}

}  // namespace tambriel
