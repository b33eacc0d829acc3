#pragma once
// Printed PDF files read back by poppler's programs: page sizes and the
// title (pdfinfo), the text (pdftotext) and the fonts (pdffonts).
#include <regex>
#include <string>
#include <vector>

#include "tests/common/Oracle.h"

namespace quil::test {

struct PdfPageSize {
  double Width = 0;
  double Height = 0;
};

struct PdfInfo {
  int Pages = 0;
  std::string Title;
  std::vector<PdfPageSize> Sizes;  // of every page, in points
};

inline PdfInfo ReadPdfInfo(const std::string& File) {
  PdfInfo info;
  const RunResult pages = Run({"pdfinfo", File});
  const RunResult sized = Run({"pdfinfo", "-f", "1", "-l", "9999", File});
  for (const std::string& line : Lines(pages.Output)) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(Pages:\s+(\d+))"))) info.Pages = std::stoi(m[1]);
    if (std::regex_match(line, m, std::regex(R"(Title:\s+(.*))"))) info.Title = m[1];
  }
  for (const std::string& line : Lines(sized.Output)) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+) pts.*)")))
      info.Sizes.push_back({std::stod(m[1]), std::stod(m[2])});
  }
  return info;
}

// The text of the pages, laid out as read.
inline std::string PdfText(const std::string& File) { return Run({"pdftotext", "-enc", "UTF-8", File, "-"}).Output; }

struct PdfFont {
  std::string Name;
  std::string Type;
  bool Embedded = false;
  bool Unicode = false;
};

// The fonts pdffonts lists: name, type, encoding, emb, sub, uni, object, ID.
inline std::vector<PdfFont> PdfFonts(const std::string& File) {
  std::vector<PdfFont> fonts;
  const std::vector<std::string> lines = Lines(Run({"pdffonts", File}).Output);
  for (size_t i = 2; i < lines.size(); ++i) {
    std::smatch m;
    // The type may hold blanks ("CID TrueType"); the flags end the line.
    if (!std::regex_match(lines[i], m,
                          std::regex(R"((\S+)\s+(.*?)\s+(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*)")))
      continue;
    fonts.push_back({m[1], m[2], m[4] == "yes", m[6] == "yes"});
  }
  return fonts;
}

}  // namespace quil::test
