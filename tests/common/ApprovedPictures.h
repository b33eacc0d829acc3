#pragma once
// Pictures the program draws against approved ones, compared by python3-pil
// (tests/data/compare_pictures.py): a pixel is off when its red, green or
// blue differs by more than 2%. QUIL_REFRESH_APPROVED=1
// (scripts/refresh-approved-pictures.sh) writes the pictures shown as the
// approved ones instead, on purpose only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/Oracle.h"

namespace quil::test {

// Expects the picture Shown to have the size of Approved and at most one
// pixel in OnePixelIn off. The same fonts and raster engine give none; the
// allowance is for a few glyph edges another release of a rasteriser
// smooths differently. A picture that is off is kept in the temporary
// directory under Name for a look beside the approved one.
inline void ExpectLikeApproved(const std::string& Name, const std::string& Approved, const std::string& Shown,
                               long OnePixelIn) {
  const char* refresh = std::getenv("QUIL_REFRESH_APPROVED");
  if (refresh && std::string(refresh) == "1") {
    std::filesystem::copy_file(Shown, Approved, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(Approved)) << Approved << ": run scripts/refresh-approved-pictures.sh";
  const RunResult python =
      Run({"/usr/bin/python3", std::string(QUIL_TEST_DATA_DIR) + "/compare_pictures.py", Approved, Shown});
  ASSERT_EQ(python.ExitStatus, 0) << python.Output;
  const std::vector<std::string> lines = Lines(python.Output);
  ASSERT_EQ(lines.size(), 2u) << python.Output;
  int aw = 0, ah = 0, sw = 0, sh = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "%dx%d %dx%d", &aw, &ah, &sw, &sh), 4) << python.Output;
  EXPECT_EQ(sw, aw) << Name;
  EXPECT_EQ(sh, ah) << Name;
  long off = 0, total = 0;
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "%ld %ld", &off, &total), 2) << python.Output;
  if (off * OnePixelIn > total) {
    const auto kept = std::filesystem::temp_directory_path() / (Name + "-shown.png");
    std::filesystem::copy_file(Shown, kept, std::filesystem::copy_options::overwrite_existing);
    ADD_FAILURE() << Name << ": " << off << " of " << total << " pixels off; the picture is in " << kept;
  }
}

}  // namespace quil::test
