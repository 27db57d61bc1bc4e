// pmiprobe --all against the mode table written down by hand: every mode's
// operation and values, with the head heights 160 (H1) and 320 (H2). A dot
// (a value the mode does not write) reads as what a fresh object holds after
// the page defaults: direction type 1, 2-to-2 flag 0, segment order 0,
// shingle mode 1, swath type 0.
#include <cvntest/process.h>
#include <cvntest/tempdir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The two UTF-8 bytes of the table's dot; as it is no single char, it is compared and replaced as
// a string.
const std::string kDot = "\xC2\xB7";

// A blank is only remembered, and written once another character follows, so blanks at the ends
// vanish and inner runs shrink to one space.
std::string Trim(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// A separator at the very end adds no empty last part: "| a | b |" gives "", "a" and "b".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(Trim(part));
  return parts;
}

// The search goes on behind the inserted text, so a replacement is not searched again. The text to
// find must not be empty.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
  return text;
}

// "H1/8-3" -> 17
std::string Advance(const std::string& term) {
  // In "H1/8-3" stoi stops at the sign, so 160 / 8 = 20, and the rest, "-3", is added with its
  // sign. Without a slash, "H2+1" gives 321.
  int height = term.compare(0, 2, "H2") == 0 ? 320 : 160;
  size_t pos = 2;
  if (pos < term.size() && term[pos] == '/') {
    size_t used = 0;
    height /= std::stoi(term.substr(pos + 1), &used);
    pos += 1 + used;
  }
  if (pos < term.size()) height += std::stoi(term.substr(pos));
  return std::to_string(height);
}

// A dot alone fills a whole group with ones; a dot inside a group stands for a single 1.
std::string Shingles(const std::string& text) {
  std::string out;
  for (const std::string& group : Split(text, ';')) {
    std::string g = group == kDot ? "1,1,1/1,1,1" : Replace(group, kDot, "1");
    g.erase(std::remove(g.begin(), g.end(), ' '), g.end());
    out += (out.empty() ? "" : " ; ") + g;
  }
  return out;
}

// Text that does not split into exactly two sides comes back unchanged, even a lone dot.
std::string Segments(const std::string& text) {
  std::vector<std::string> sides = Split(text, '/');
  for (std::string& side : sides)
    if (side == kDot) side = "0";
  return sides.size() == 2 ? sides[0] + " / " + sides[1] : text;
}

// A row of the table in the probe's column order.
std::string Expected(const std::string& line) {
  std::vector<std::string> c = Split(line, '|');
  // c[0] is empty (the line starts with '|').
  std::vector<std::string> cell(c.begin() + 1, c.end());
  // The message becomes the expected text and shows up in the comparison, and the indexes up to
  // cell[15] stay in range.
  if (cell.size() < 16) return "short row: " + line;
  std::string advances;
  for (const std::string& term : Split(cell[4], ',')) advances += (advances.empty() ? "" : ", ") + Advance(term);
  // The probe prints the second column before the first, and what a dot reads as depends on the
  // column.
  const std::string fields[] = {
      cell[1],
      Replace(cell[0], "`", ""),
      cell[2],
      cell[3],
      advances,
      Replace(cell[5], kDot, "0"),
      Replace(cell[6], kDot, "1"),
      cell[7],
      cell[8],
      cell[9],
      cell[10],
      Replace(cell[11], kDot, "0"),
      cell[12],
      cell[13],
      Segments(cell[14]),
      Shingles(cell[15]),
  };
  std::string out;
  for (const std::string& f : fields) out += (out.empty() ? "" : " | ") + f;
  return out;
}

// Joins fields just as Expected does, so column padding in the probe's output does not count.
std::string Normalised(const std::string& line) {
  std::string out;
  for (const std::string& f : Split(line, '|')) out += (out.empty() ? "" : " | ") + f;
  return out;
}

TEST(PmiprobeTable, EveryModeAsWritten) {
  std::ifstream file(CVN_MODE_TABLE);
  ASSERT_TRUE(file) << CVN_MODE_TABLE;
  std::vector<std::string> expected;
  std::string line;
  while (std::getline(file, line))
    if (line.compare(0, 3, "| `") == 0) expected.push_back(Expected(line));

  cvntest::TempDir dir("pmiprobe");
  ASSERT_TRUE(dir.ok());
  const std::string out = dir.File("all.txt");
  ASSERT_EQ(cvntest::RunProgram({CVN_PMIPROBE, "--all"}, out), 0);
  const std::string output = cvntest::ReadFile(out);
  std::vector<std::string> actual;
  std::istringstream in(output);
  while (std::getline(in, line)) actual.push_back(Normalised(line));

  // Rows are compared by position, so the table must list the modes in the probe's order; equal
  // counts keep the index valid.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "row " << i + 1;
}

}  // namespace
