#pragma once
// Printed PDF files read back by poppler's programs: page sizes and the
// title (pdfinfo), the text (pdftotext) and the fonts (pdffonts).
#include <gtest/gtest.h>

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
// The text of page N of a file, as laid out.
inline std::string PageText(const std::string& File, int N) {
  const std::string page = std::to_string(N);
  return Run({"pdftotext", "-layout", "-enc", "UTF-8", "-f", page, "-l", page, File, "-"}).Output;
}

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

// A printed document as the reader sees it: its title, each page's size
// (within half a point) with Text on it, and every font embedded with its
// Unicode map, so that the text can be searched and copied.
inline void ExpectPrintedPdf(const std::string& File, const std::string& Title, const std::vector<PdfPageSize>& Sizes,
                             const std::string& Text) {
  const PdfInfo info = ReadPdfInfo(File);
  EXPECT_EQ(info.Pages, static_cast<int>(Sizes.size())) << File;
  EXPECT_EQ(info.Title, Title);
  ASSERT_EQ(info.Sizes.size(), Sizes.size()) << File;
  for (size_t i = 0; i < Sizes.size(); ++i) {
    EXPECT_NEAR(info.Sizes[i].Width, Sizes[i].Width, 0.5) << "page " << i + 1;
    EXPECT_NEAR(info.Sizes[i].Height, Sizes[i].Height, 0.5) << "page " << i + 1;
    const std::string page = std::to_string(i + 1);
    const std::string text = Run({"pdftotext", "-enc", "UTF-8", "-f", page, "-l", page, File, "-"}).Output;
    EXPECT_NE(text.find(Text), std::string::npos) << "page " << page << ": " << text;
  }
  const std::vector<PdfFont> fonts = PdfFonts(File);
  EXPECT_FALSE(fonts.empty()) << File;
  for (const PdfFont& font : fonts) {
    EXPECT_TRUE(font.Embedded) << font.Name;
    EXPECT_TRUE(font.Unicode) << font.Name;
  }
}

}  // namespace quil::test
