// pmiprobe-pa08 --all against the Tessik set-up tables written down by hand
// (tessik-setup-tables.md): every descriptor's set-up function and values,
// and the edge-to-edge move table of a first edge-to-edge page. The probe
// runs each descriptor on a fresh object, sub-family 16 (speed S = 30), a
// page of 1000 rasters; a value a set-up does not write ("-") reads as what
// construction gave (shingle mode 1, slot-2 direction type 1).
#include <cvntest/process.h>
#include <cvntest/tempdir.h>
#include <gtest/gtest.h>

#include "tessikdrive.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Only the ends are trimmed; blanks inside stay. Blank text returns early because substr would
// throw on npos.
std::string Trim(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(" \t") - a + 1);
}

// The closing '|' of a table row adds no empty last part, but the opening one gives an empty first
// part, which Rows skips.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(Trim(part));
  return parts;
}

// The tables space out their values for reading, while the probe's lines are compared as they are,
// so cells lose their spaces first.
std::string NoSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
  return text;
}

// "1: H/2-1, H/2+1" -> "155,157"; H is 312 for slot 1, 320 for slot 2.
std::string Advances(const std::string& cell) {
  // The division comes before the offset: "2: H/4-3" gives 320 / 4 - 3 = 77. A cell without a
  // colon counts as slot 1, since npos + 1 wraps to 0 and the whole cell is read as terms.
  const size_t colon = cell.find(':');
  const int height = cell.substr(0, colon) == "2" ? 320 : 312;
  std::string out;
  for (const std::string& term : Split(cell.substr(colon + 1), ',')) {
    int value = height;
    size_t pos = 1;  // past "H"
    if (pos < term.size() && term[pos] == '/') {
      size_t used = 0;
      value /= std::stoi(term.substr(pos + 1), &used);
      pos += 1 + used;
    }
    if (pos < term.size()) value += std::stoi(term.substr(pos));
    out += (out.empty() ? "" : ",") + std::to_string(value);
  }
  return out;
}

// "4 (2 for 149) / 2" for descriptor 149 -> "2/2", for 49 -> "4/2".
std::string Multipliers(const std::string& cell, const std::string& descriptor) {
  // The cell must hold a slash, as both sides are used. For "4 (2 for 149) / 2" the bracket yields
  // value "2" and descriptor "149"; another descriptor keeps the text before the bracket, "4".
  std::vector<std::string> sides = Split(cell, '/');
  std::string& first = sides[0];
  const size_t open = first.find(" (");
  if (open != std::string::npos) {
    const std::string inner = first.substr(open + 2);  // "2 for 149)"
    const std::string value = inner.substr(0, inner.find(' '));
    const std::string which = inner.substr(inner.find("for ") + 4, inner.find(')') - inner.find("for ") - 4);
    first = which == descriptor ? value : first.substr(0, open);
  }
  return first + "/" + sides[1];
}

// One table row can serve several descriptors: the first cell, split at its commas, names them,
// and cells keeps that first cell too, so the column numbers in Expected start at 1 for the
// values.
struct Row {
  std::vector<std::string> descriptors;
  std::vector<std::string> cells;
};

std::vector<Row> Rows(const std::string& text, const std::string& heading) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // Each "## " heading switches reading on or off, so rows count only below a heading that
    // contains the wanted text. Deeper headings such as "### " change nothing.
    if (line.compare(0, 3, "## ") == 0) inside = line.find(heading) != std::string::npos;
    // Header rows start with "| de", and a rule written as "|---" lacks the space after the bar,
    // so neither is taken as data.
    if (!inside || line.compare(0, 2, "| ") != 0 || line.compare(0, 4, "| de") == 0) continue;
    std::vector<std::string> c = Split(line, '|');
    Row row;
    row.cells.assign(c.begin() + 1, c.end());
    row.descriptors = Split(row.cells[0], ',');
    rows.push_back(row);
  }
  return rows;
}

// The probe's line for one descriptor, from its rows of Tables A and B.
std::string Expected(const std::string& d, const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Both a and b hold their descriptor cell at index 0. The last column of Table B is free text,
  // searched for fixed phrases; a phrase that is absent leaves the default.
  const std::string speed = a[5] == "S" ? "30" : a[5];
  const std::string further = b[5];
  std::string nozzleTypes = "1/1";
  const size_t nt = further.find("nozzle types ");
  // 13 is the length of "nozzle types ", and the five characters after it hold a pair such as "2 /
  // 1", which becomes "2/1".
  if (nt != std::string::npos) nozzleTypes = NoSpaces(further.substr(nt + 13, 5));
  const bool doubled = further.find("page rasters x 2") != std::string::npos;
  std::string vres;
  if (further.find("vertical resolution 600") != std::string::npos) {
    vres = "600/600";
  } else {
    // Without the phrase, each slot's vertical resolution is the third number of its entry in the
    // resolution list.
    const tessikdrive::Resolutions* r = tessikdrive::FindResolutions(std::stoi(d));
    vres = std::to_string(r->slot[0][2]) + "/" + std::to_string(r->slot[1][2]);
  }
  std::string offsets = "0/0 0 0";
  if (further.find("swath offsets") != std::string::npos) {
    const std::string cycle = "0,0,1,1,2,2,3,3";
    // The second slot gets the cycle only when the text says both slots; otherwise its side is a
    // plain 0.
    offsets = (further.find("both slots") != std::string::npos ? cycle + "/" + cycle : cycle + "/0") + " 16 4";
  }
  // The order is that of the probe's line: Table A's cells first, then Table B's. A "-" for
  // shingle mode turns into the 1 left by construction.
  const std::string fields[] = {
      d,
      Replace(a[1], "`", ""),
      NoSpaces(a[2]),
      NoSpaces(a[3]),
      Advances(a[4]),
      speed + "/" + speed,
      Multipliers(a[6], d),
      a[7],
      a[8],
      NoSpaces(b[1]),
      further.find("slot-2 direction type not written") != std::string::npos ? "0/1" : "0/0",
      Replace(NoSpaces(b[2]), "-", "1"),
      NoSpaces(b[3]),
      NoSpaces(b[4]),
      nozzleTypes,
      std::string(doubled ? "2000 " : "1000 ") + vres,
      offsets,
  };
  std::string out;
  for (const std::string& f : fields) out += (out.empty() ? "" : " | ") + f;
  return out;
}

TEST(PmiprobeTessik, EveryDescriptorAsTheTablesSay) {
  const std::string tables = cvntest::ReadFile(CVN_TESSIK_TABLES);
  ASSERT_FALSE(tables.empty()) << CVN_TESSIK_TABLES;
  std::map<int, std::string> expected;
  // Table B is read first, so that each descriptor of Table A finds its second row when its line
  // is built.
  std::map<std::string, std::vector<std::string>> tableB;
  for (const Row& row : Rows(tables, "Table B"))
    for (const std::string& d : row.descriptors) tableB[d] = row.cells;
  for (const Row& row : Rows(tables, "Table A"))
    for (const std::string& d : row.descriptors) {
      // Without this stop, tableB[d] would add an empty row and Expected would index past its end.
      ASSERT_TRUE(tableB.count(d)) << d;
      expected[std::stoi(d)] = Expected(d, row.cells, tableB[d]);
    }
  for (const Row& row : Rows(tables, "Edge-to-edge"))
    for (const std::string& d : row.descriptors)
      expected[1000 + std::stoi(d)] = "e2e " + d + " | " + NoSpaces(row.cells[2]);
  // Set-up lines are keyed by descriptor and edge-to-edge lines by descriptor + 1000, so both
  // share one map. A descriptor listed twice in a table overwrites its entry and lowers the count.
  ASSERT_EQ(expected.size(), 2u * 37u);

  cvntest::TempDir dir("pmiprobe-pa08");
  ASSERT_TRUE(dir.ok());
  const std::string out = dir.File("all.txt");
  ASSERT_EQ(cvntest::RunProgram({CVN_PMIPROBE_PA08, "--all"}, out), 0);
  std::istringstream in(cvntest::ReadFile(out));
  std::map<int, std::string> actual;
  std::string line;
  while (std::getline(in, line)) {
    const bool edge = line.compare(0, 4, "e2e ") == 0;
    // stoi stops at the first character after the number, so "e2e 49 | ..." gets key 1049. The
    // keys make the order of the probe's lines irrelevant.
    actual[(edge ? 1000 : 0) + std::stoi(line.substr(edge ? 4 : 0))] = line;
  }
  ASSERT_EQ(actual.size(), expected.size());
  // A descriptor the probe left out reads as an empty string here and fails with its expected line
  // shown.
  for (const auto& [key, text] : expected) EXPECT_EQ(actual[key], text);
}

}  // namespace
