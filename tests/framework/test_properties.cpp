/*
 * Pins down the property list, which stores text values under a section and a key, and the two
 * forms it is saved in. Numbers and pointers are converted to text when set and back when read, so
 * many checks concern cut, wrapped or malformed values. The configuration file keeps the sections
 * and is read one section at a time; the stream form starts with a count and drops the sections.
 * Small in-memory readers and writers stand in for the streams.
 */
#include <zyta/properties.h>
#include <zyta/sobject.h>

#include <cstring>
#include <string>

#include "testutil.h"

using ZYTA::PROPERTIES;

namespace {

// A reader over fixed lines, for the list's own deserialiser.
class LineReader : public ZYTA::SRead {
 public:
  explicit LineReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // The pointer leads into `current_` and holds only until the next call. An empty line gives a
  // pointer to an empty string, so null is kept for the end of the input.
  char* ReadLine() override {
    if (next_ >= lines_.size()) return nullptr;
    current_ = lines_[next_++];
    return &current_[0];
  }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::string current_;
};

class StringWriter : public ZYTA::SWrite {
 public:
  // Claims to have written everything, so the serialiser never meets a short write here.
  ZYTA::Byte4Type WriteData(const char* data, ZYTA::Byte4Type length) override {
    text.append(data, length);
    return length;
  }
  std::string text;
};

}  // namespace

TEST(Properties, SetReplacesPerKeyAndSection) {
  PROPERTIES p;
  EXPECT_EQ(p.SetProperty("Debug", "3", "Standard"), 1);
  EXPECT_EQ(p.SetProperty("Debug", "5", "Standard"), 1);
  EXPECT_EQ(p.SetProperty("Debug", "7", "Alignment"), 1);
  // The second call replaced the value under "Standard" and the third made a new entry, since the
  // same key in another section is separate.
  EXPECT_EQ(p.GetNumberOfProperties(), 2);
  int32_t v = 0;
  EXPECT_EQ(p.GetProperty("Debug", &v, 0, "Standard"), 1);
  EXPECT_EQ(v, 5);
  // On a miss the answer is 0 and the default, 9, is still stored in the variable.
  EXPECT_EQ(p.GetProperty("debug", &v, 9, "Standard"), 0);  // keys are case-sensitive
  EXPECT_EQ(v, 9);
  EXPECT_EQ(p.SetProperty(nullptr, "x", "Standard"), 0);
  // The cast picks the text overload; a null value is stored as empty text, whereas a null key is
  // refused.
  EXPECT_EQ(p.SetProperty("Empty", static_cast<const char*>(nullptr), "Standard"), 1);
  EXPECT_STREQ(p.GetValue("Empty", "Standard"), "");
}

TEST(Properties, NumbersAsText) {
  PROPERTIES p;
  p.SetProperty("U", static_cast<uint32_t>(4294967295u), "Standard");
  // Unsigned 32-bit values are written as signed text. Reading "-1" back as unsigned gives the
  // same bits, 4294967295. The lookup without a section finds what was set under "Standard".
  EXPECT_STREQ(p.GetValue("U"), "-1");
  uint32_t u = 0;
  int32_t s = 0;
  p.GetProperty("U", &u, 0u);
  p.GetProperty("U", &s, 0);
  EXPECT_EQ(u, 4294967295u);
  EXPECT_EQ(s, -1);

  // Reading takes the leading number and ignores what follows. Text without one gives 0 and not
  // the default, since the key exists. The 16-bit result is the value modulo 65536: 70000 - 65536
  // = 4464, and -17 becomes 65519.
  struct Case {
    const char* text;
    int32_t asInt;
    uint16_t as16;
  } cases[] = {{"42abc", 42, 42}, {"abc", 0, 0}, {"  -17", -17, 65519}, {"70000", 70000, 4464}, {"+8", 8, 8}};
  for (const auto& c : cases) {
    p.SetProperty("N", c.text);
    int32_t i = -99;
    uint16_t w = 99;
    EXPECT_EQ(p.GetProperty("N", &i, -1), 1) << c.text;
    EXPECT_EQ(i, c.asInt) << c.text;
    p.GetProperty("N", &w, static_cast<uint16_t>(1));
    EXPECT_EQ(w, c.as16) << c.text;
  }

  p.SetProperty("W", static_cast<int64_t>(0x100000005LL));
  int64_t wide = 0;
  p.GetProperty("W", &wide, static_cast<int64_t>(0));
  // Only the low 32 bits survive the way through text, so 0x100000005 comes back as 5.
  EXPECT_EQ(wide, 5);

  int marker = 0;
  p.SetProperty("P", static_cast<const void*>(&marker));
  void* back = nullptr;
  EXPECT_EQ(p.GetProperty("P", &back, nullptr), 1);
  EXPECT_EQ(back, &marker);
  p.SetProperty("P0", static_cast<const void*>(nullptr));
  // Pointing at the marker first, and passing it as default, shows that a stored null is read as
  // null and not mistaken for a missing entry.
  back = &marker;
  p.GetProperty("P0", &back, &marker);
  EXPECT_EQ(back, nullptr);
}

TEST(Properties, TextGetterCutsToBufferSize) {
  PROPERTIES p;
  p.SetProperty("K", "abcdef");
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // The size includes the terminator, so 4 leaves room for "abc". The default text is cut in the
  // same way, and a null default gives empty text.
  EXPECT_EQ(p.GetProperty("K", buf, 4, "zzz"), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'x');  // nothing written past size
  EXPECT_EQ(p.GetProperty("Missing", buf, 4, "uvwxyz"), 0);
  EXPECT_STREQ(buf, "uvw");
  EXPECT_EQ(p.GetProperty("Missing", buf, 4, nullptr), 0);
  EXPECT_STREQ(buf, "");

  // Values far longer than any fixed buffer stay inside the caller's size.
  std::string longValue(262143, 'v');
  p.SetProperty("Long", longValue.c_str());
  char small[16];
  p.GetProperty("Long", small, sizeof small, "");
  EXPECT_EQ(std::strlen(small), 15u);
  ZYTA::Byte4Type len = 0;
  EXPECT_EQ(p.GetPropertyLength("Long", &len), 1);
  // The full length without the terminator, so a caller can allocate this value plus one to get
  // the text uncut.
  EXPECT_EQ(len, 262143u);

  char key[4], value[4];
  EXPECT_EQ(p.GetKeyName(0, key, sizeof key), 1);
  EXPECT_STREQ(key, "K");
  EXPECT_EQ(p.GetKeyValuePair(1, "Standard", key, sizeof key, value, sizeof value), 1);
  EXPECT_STREQ(key, "Lon");
  EXPECT_STREQ(value, "vvv");
  // Entry 1 exists, but the section given must also be its own; index 2 below lies past the last
  // entry.
  EXPECT_EQ(p.GetKeyValuePair(1, "Other", key, sizeof key, value, sizeof value), 0);
  EXPECT_EQ(p.GetKeyName(2, key, sizeof key), 0);
}

TEST(Properties, CopyAndReset) {
  PROPERTIES a, b;
  a.SetProperty("X", "1", "S1");
  a.SetProperty("Y", "2", "S2");
  b.SetProperty("X", "old", "S1");
  b.Copy(&a);
  // X replaced the old value under the same section and key, so there are two entries and not
  // three.
  EXPECT_EQ(b.GetNumberOfProperties(), 2);
  EXPECT_STREQ(b.GetValue("X", "S1"), "1");
  b.Reset();
  EXPECT_EQ(b.GetNumberOfProperties(), 0);
  b.SetProperty("Z", "3");
  EXPECT_EQ(b.GetNumberOfProperties(), 1);
}

// Long lists are looked up through an index on (section, key); it must
// answer exactly as a walk of the list would: order kept, a key distinct
// per section, replacements in place, the cap, and nothing after Reset.
TEST(Properties, LongListsKeepOrderAndIdentity) {
  PROPERTIES p;
  char key[16];
  // The two sections alternate, so "k" number i sits at position 2i for S and 2i + 1 for T.
  for (unsigned i = 0; i < 200; ++i) {
    std::snprintf(key, sizeof key, "k%u", i);
    ASSERT_EQ(p.SetProperty(key, static_cast<int32_t>(i), "S"), 1);
    // The cast comes before the minus sign because negating an unsigned value would wrap.
    ASSERT_EQ(p.SetProperty(key, static_cast<int32_t>(-static_cast<int32_t>(i)), "T"), 1);
  }
  ASSERT_EQ(p.GetNumberOfProperties(), 400);
  for (unsigned short i = 0; i < 200; ++i) {
    std::snprintf(key, sizeof key, "k%u", i);
    EXPECT_STREQ(p.GetKey(static_cast<unsigned short>(2 * i)), key);
    EXPECT_STREQ(p.GetSection(static_cast<unsigned short>(2 * i + 1)), "T");
  }
  ASSERT_EQ(p.SetProperty("k150", "replaced", "T"), 1);
  EXPECT_EQ(p.GetNumberOfProperties(), 400);
  unsigned short at = 0;
  ASSERT_EQ(p.FindProperty("k150", &at, "T"), 1);
  // 2 * 150 + 1 = 301: the replacement kept its place and did not move to the end.
  EXPECT_EQ(at, 301);
  EXPECT_STREQ(p.GetValue("k150", "T"), "replaced");
  EXPECT_STREQ(p.GetValue("k150", "S"), "150");
  EXPECT_EQ(p.GetValue("k150", "U"), nullptr);
  EXPECT_EQ(p.GetValue("k200", "S"), nullptr);

  // 400 entries are already present, so counting from 400 fills the list exactly to its cap; the
  // "x" names cannot collide with the "k" names.
  for (unsigned i = 400; i < PROPERTIES::kMaxEntries; ++i) {
    std::snprintf(key, sizeof key, "x%u", i);
    ASSERT_EQ(p.SetProperty(key, "", "S"), 1) << i;
  }
  EXPECT_EQ(p.SetProperty("one too many", "", "S"), 0);
  EXPECT_EQ(p.GetNumberOfProperties(), PROPERTIES::kMaxEntries);
  // Filling the list and the refused entry must not have disturbed earlier ones.
  EXPECT_STREQ(p.GetValue("k199", "T"), "-199");

  p.Reset();
  // An index that outlived Reset would still point to a removed entry here.
  EXPECT_EQ(p.GetValue("k1", "S"), nullptr);
  ASSERT_EQ(p.SetProperty("k1", "again", "S"), 1);
  EXPECT_STREQ(p.GetValue("k1", "S"), "again");
}

TEST(ConfigFile, ReadSelectsOneSection) {
  fwtest::TempDir dir;
  std::string path = dir.File("cfg.ini");
  // Each line tries one rule of the reader. Later duplicates win, so Debug ends as 4; a line
  // splits at its first '=', so Path keeps "/x/y=z"; blanks are not trimmed; a semicolon starts no
  // comment; and lines without '=' are skipped.
  fwtest::WriteFile(path,
                    "[Other]\nA=0\n"
                    "[Configuration]\n"
                    "Debug=3\n"
                    "\n"
                    "Path=/x/y=z\n"
                    "noequals\n"
                    "=emptykey\n"
                    "; Note=1\n"
                    "Key = Value\n"
                    "Debug=4\n"
                    "[broken\n"
                    "After=1\n");
  PROPERTIES p;
  ASSERT_EQ(p.ReadConfig(path.c_str(), "Configuration"), 1);
  EXPECT_STREQ(p.GetValue("Debug", "Configuration"), "4");
  EXPECT_STREQ(p.GetValue("Path", "Configuration"), "/x/y=z");
  EXPECT_STREQ(p.GetValue("", "Configuration"), "emptykey");
  EXPECT_STREQ(p.GetValue("; Note", "Configuration"), "1");
  EXPECT_STREQ(p.GetValue("Key ", "Configuration"), " Value");
  EXPECT_EQ(p.GetValue("After", "Configuration"), nullptr);  // stops at '['
  EXPECT_EQ(p.GetValue("A", "Configuration"), nullptr);
  // Debug, Path, the empty key, "; Note" and "Key " with its trailing blank.
  EXPECT_EQ(p.GetNumberOfProperties(), 5);

  EXPECT_EQ(p.ReadConfig(path.c_str(), "Missing"), 0);
  EXPECT_EQ(p.ReadConfig(dir.File("nope.ini").c_str(), "Configuration"), 0);
}

TEST(ConfigFile, HeaderMustMatchExactly) {
  fwtest::TempDir dir;
  // The three headers differ from the wanted one by a trailing blank, a carriage return and a
  // lower-case letter; each makes the section count as missing.
  const char* headers[] = {"[Configuration] \nA=1\n", "[Configuration]\r\nA=1\n", "[configuration]\nA=1\n"};
  for (const char* text : headers) {
    std::string path = dir.File("h.ini");
    fwtest::WriteFile(path, text);
    PROPERTIES p;
    EXPECT_EQ(p.ReadConfig(path.c_str(), "Configuration"), 0) << text;
    EXPECT_EQ(p.GetNumberOfProperties(), 0);
  }
}

TEST(ConfigFile, LastLineWithoutLineFeedCounts) {
  fwtest::TempDir dir;
  std::string path = dir.File("nolf.ini");
  fwtest::WriteFile(path, "[S]\nA=1\nB=2");
  PROPERTIES p;
  ASSERT_EQ(p.ReadConfig(path.c_str(), "S"), 1);
  EXPECT_STREQ(p.GetValue("B", "S"), "2");
}

TEST(ConfigFile, SaveGroupsSectionsAndKeepsTheList) {
  fwtest::TempDir dir;
  std::string path = dir.File("out.ini");
  PROPERTIES p;
  p.SetProperty("first", "1", "A");
  p.SetProperty("second", "2", "B");
  p.SetProperty("third", "3", "A");
  ASSERT_EQ(p.SaveConfig(path.c_str()), 1);
  // Sections appear in the order of their first entry, each after an empty line, and entries keep
  // their order within the section. So "third" is written before "second", although it was set
  // later.
  const std::string expected = "\n[A]\nfirst=1\nthird=3\n\n[B]\nsecond=2\n";
  EXPECT_EQ(fwtest::ReadFile(path), expected);
  // Saving does not consume the list: a second save writes the same file.
  EXPECT_STREQ(p.GetSection(1), "B");
  ASSERT_EQ(p.SaveConfig(path.c_str()), 1);
  EXPECT_EQ(fwtest::ReadFile(path), expected);

  PROPERTIES empty;
  std::string none = dir.File("none.ini");
  EXPECT_EQ(empty.SaveConfig(none.c_str()), 0);
  // An empty list fails before a file is created.
  EXPECT_NE(access(none.c_str(), F_OK), 0);
}

TEST(ConfigFile, RoundTripSectionsNumbersAndLongValues) {
  fwtest::TempDir dir;
  std::string path = dir.File("rt.ini");
  PROPERTIES p;
  p.SetProperty("Debug", static_cast<int32_t>(-12), "Configuration");
  // Written as -16 in the file; it comes back as the same 32 bits when read as unsigned.
  p.SetProperty("Mask", static_cast<uint32_t>(0xFFFFFFF0u), "Configuration");
  p.SetProperty("Name", "value with blanks", "Configuration");
  p.SetProperty("Offset", static_cast<uint16_t>(65535), "Alignment");
  // Configuration lines are read in pieces of 255 characters: a value that
  // fills the piece exactly is the longest that survives.
  std::string longValue(255 - 5, 'L');
  p.SetProperty("Long", longValue.c_str(), "Alignment");
  ASSERT_EQ(p.SaveConfig(path.c_str()), 1);

  // ReadConfig loads a single section, so each gets its own list, and the counts at the end show
  // that nothing leaked from the other.
  PROPERTIES cfg, align;
  ASSERT_EQ(cfg.ReadConfig(path.c_str(), "Configuration"), 1);
  ASSERT_EQ(align.ReadConfig(path.c_str(), "Alignment"), 1);
  int32_t debug = 0;
  uint32_t mask = 0;
  uint16_t offset = 0;
  cfg.GetProperty("Debug", &debug, 0, "Configuration");
  cfg.GetProperty("Mask", &mask, 0u, "Configuration");
  align.GetProperty("Offset", &offset, static_cast<uint16_t>(0), "Alignment");
  EXPECT_EQ(debug, -12);
  EXPECT_EQ(mask, 0xFFFFFFF0u);
  EXPECT_EQ(offset, 65535);
  EXPECT_STREQ(cfg.GetValue("Name", "Configuration"), "value with blanks");
  EXPECT_EQ(std::string(align.GetValue("Long", "Alignment")), longValue);
  EXPECT_EQ(cfg.GetNumberOfProperties(), 3);
  EXPECT_EQ(align.GetNumberOfProperties(), 2);
}

TEST(PropertiesStream, SerializeAndDeserialize) {
  PROPERTIES p;
  p.SetProperty("A", "1", "Standard");
  p.SetProperty("B", "x=y", "Other");
  std::string longValue(100000, 'q');
  p.SetProperty("C", longValue.c_str(), "Standard");
  StringWriter w;
  ASSERT_EQ(p.Serialize(&w), 1);
  // No section is written, which is why B, set under "Other", comes back under "Standard" below.
  EXPECT_EQ(w.text, "m_b2PropertyCount=3\nA=1\nB=x=y\nC=" + longValue + "\n");

  // Lines are passed without line feeds. The value of 100000 characters survives, since the
  // 255-character pieces apply only to configuration files.
  std::vector<std::string> lines = {"m_b2PropertyCount=3", "A=1", "B=x=y", "C=" + longValue};
  LineReader r(lines);
  PROPERTIES q;
  ASSERT_EQ(q.Deserialize(&r), 1);
  EXPECT_STREQ(q.GetValue("B", "Standard"), "x=y");  // everything lands in "Standard"
  EXPECT_EQ(std::string(q.GetValue("C", "Standard")), longValue);
}

TEST(PropertiesStream, DeserializeStopsAtABadLine) {
  struct Case {
    std::vector<std::string> lines;
    int result;
    // Entries read before the failure stay in the list. A line without '=', an empty line and an
    // input that ends before the announced count all fail with the first entry kept, while a count
    // of 0 is a valid empty list.
    int stored;
  } cases[] = {
      {{"m_b2PropertyCount=2", "A=1", "no equals"}, 0, 1},
      {{"m_b2PropertyCount=2", "A=1", ""}, 0, 1},
      {{"m_b2PropertyCount=2", "A=1"}, 0, 1},
      {{"count without equals"}, 0, 0},
      {{}, 0, 0},
      {{"m_b2PropertyCount=0"}, 1, 0},
  };
  for (auto& c : cases) {
    LineReader r(c.lines);
    PROPERTIES p;
    EXPECT_EQ(p.Deserialize(&r), c.result);
    EXPECT_EQ(p.GetNumberOfProperties(), c.stored);
  }
}
