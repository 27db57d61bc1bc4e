/*
 * Pins down the return values and edge behaviour of the framework's C library wrappers, byte order
 * helpers and colour table reader. The tests share no state; those that need a file use a memory
 * stream or a temporary directory. Several fill a buffer with a marker byte first, so that a write
 * beyond the stated size shows up.
 */
#include <zyta/byteorder.h>
#include <zyta/fwstdcstring.h>
#include <zyta/mfcolortable.h>

#include <cstring>
#include <string>

#include "testutil.h"

using namespace ZYTA;

// A plain char of 0xFF would widen to -1, the usual EOF, so the wrapper has to return bytes as 0
// to 255.
TEST(FwLib, GetcTellsTheByteFFFromTheEnd) {
  const char bytes[] = {'\xff', 'a', '\x80'};
  FILE* f = fmemopen(const_cast<char*>(bytes), sizeof bytes, "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fwfgetc(f), 0xFF);
  EXPECT_EQ(fwfgetc(f), 'a');
  EXPECT_EQ(fwfgetc(f), 0x80);
  EXPECT_EQ(fwfgetc(f), EOF);
  fwfclose(f);
}

TEST(FwLib, FormattingIsBoundedAndReportsTruncation) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // Seven digits and the terminator fill the eight bytes exactly, which still counts as complete.
  EXPECT_EQ(fwsprintf(buf, 8, "%d", 1234567), 7);
  EXPECT_STREQ(buf, "1234567");
  EXPECT_EQ(fwsprintf(buf, 8, "%s", "123456789"), -1);
  EXPECT_STREQ(buf, "1234567");
  char guard[4] = {'g', 'g', 'g', 'g'};
  // A size of 2 leaves room for one character and the terminator, so index 2 must keep its marker.
  EXPECT_EQ(fwsprintf(guard, 2, "%s", "abc"), -1);
  EXPECT_EQ(guard[2], 'g');
  EXPECT_EQ(fwsprintf(nullptr, 8, "x"), -1);
  EXPECT_EQ(fwsprintf(buf, 0, "x"), -1);
}

TEST(FwLib, StringCopiesStayInsideTheTarget) {
  struct Case {
    const char* source;
    Byte4Type targetSize;
    Byte4Type count;
    int result;
    const char* text;
  } cases[] = {
      {"abc", 8, 8, 3, "abc"},       {"abcdef", 4, 10, -1, "abc"}, {"abcdef", 8, 3, 3, "abc"},
      {"abcdefg", 8, 8, 7, "abcdefg"}, {"abcdefgh", 8, 8, -1, "abcdefg"}, {"", 1, 5, 0, ""},
  };
  // Stopping at the count is success, running out of target is -1: "abcdef" with count 3 gives 3,
  // but with a target of 4 it gives -1 and "abc". The result leaves out the terminator, so
  // "abcdefgh" does not fit in 8.
  for (const auto& c : cases) {
    char buf[12];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(fwstrncpy(buf, c.targetSize, c.source, c.count), c.result) << c.source;
    EXPECT_STREQ(buf, c.text) << c.source;
    // The largest target is 8 and buf holds 12, so this index stays inside the array.
    EXPECT_EQ(buf[c.targetSize], 'x') << "wrote past the target for " << c.source;
  }
  char pad[6];
  std::memset(pad, 'x', sizeof pad);
  fwstrncpy(pad, 6, "a", 4);  // pads with zeros up to the count
  EXPECT_EQ(std::memcmp(pad, "a\0\0\0x", 5), 0);

  char cat[8] = "ab";
  EXPECT_EQ(fwstrncat(cat, sizeof cat, "cdef", 2), 4);
  EXPECT_STREQ(cat, "abcd");
  // Four characters are already there and the terminator needs one byte, so only "efg" of the six
  // fits.
  EXPECT_EQ(fwstrncat(cat, sizeof cat, "efghij", 10), -1);
  EXPECT_STREQ(cat, "abcdefg");
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  // With no terminator within the four bytes there is no end to append to, hence the failure.
  EXPECT_EQ(fwstrncat(unterminated, 4, "x", 1), -1);

  char whole[4];
  EXPECT_EQ(fwstrcpy(whole, sizeof whole, "abc"), 3);
  EXPECT_EQ(fwstrcpy(whole, sizeof whole, "abcd"), -1);
  EXPECT_STREQ(whole, "abc");
}

TEST(FwLib, FprintfWritesLongTextWhole) {
  fwtest::TempDir dir;
  std::string path = dir.File("long.txt");
  FILE* f = fwfopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::string text(2000, 'p');
  // 2000 letters, the bar and one digit make 2002.
  EXPECT_EQ(fwfprintf(f, "%s|%d", text.c_str(), 5), 2002);
  fwfclose(f);
  EXPECT_EQ(fwtest::ReadFile(path), text + "|5");
}

TEST(FwLib, SeekOriginsAndRealloc) {
  const char bytes[] = "0123456789";
  FILE* f = fmemopen(const_cast<char*>(bytes), 10, "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fwfseek(f, 2, 0), 1);
  EXPECT_EQ(fwfgetc(f), '2');
  // Reading '2' moved the position to 3, so one step forward from there lands on '4'.
  EXPECT_EQ(fwfseek(f, 1, 1), 1);
  EXPECT_EQ(fwfgetc(f), '4');
  // Three back from the end of ten bytes is offset 7.
  EXPECT_EQ(fwfseek(f, -3, 7), 1);  // any other origin code is the end
  EXPECT_EQ(fwfgetc(f), '7');
  EXPECT_EQ(fwfseek(f, -20, 0), 0);
  fwfclose(f);

  void** slots = nullptr;
  ASSERT_EQ(fwrealloc(slots, 0, 16 * sizeof(void*)), 1);
  // Values start at 1 so that slot 0 is not null either; all sixteen must survive the growth from
  // 16 to 32 slots.
  for (intptr_t i = 0; i < 16; ++i) slots[i] = reinterpret_cast<void*>(i + 1);
  ASSERT_EQ(fwrealloc(slots, 16 * sizeof(void*), 32 * sizeof(void*)), 1);
  for (intptr_t i = 0; i < 16; ++i) EXPECT_EQ(slots[i], reinterpret_cast<void*>(i + 1));
  fwfree(slots);
  fwfree(nullptr);
  void* raw = nullptr;
  ASSERT_EQ(fwrealloc(raw, 0, 8), 1);  // a null start only allocates
  fwfree(raw);
}

TEST(FwLib, SmallConversions) {
  EXPECT_EQ(fwatoi("  -42x"), -42);
  // The result behaves as a 32-bit signed value: 4294967295 has all bits set and reads as -1.
  EXPECT_EQ(fwatol("4294967295"), -1);
  char text[] = "mixed Case";
  EXPECT_STREQ(fwstrupr(text), "MIXED CASE");
  EXPECT_EQ(fwstricmp("ABC", "abc"), 0);
  EXPECT_NE(fwstrcmp("ABC", "abc"), 0);
  EXPECT_EQ(fwgetclockspersec(), 1000000u);
  char* end = nullptr;
  EXPECT_EQ(fwstrtoul("ff", &end, 16), 255ul);
  char buf[4] = {1, 2, 3, 4};
  fwmemset(buf, 0, -5);  // negative counts do nothing
  EXPECT_EQ(buf[0], 1);
  int value = 0;
  EXPECT_EQ(fwsscanf("17", "%d", &value), 1);
  EXPECT_EQ(value, 17);
}

TEST(FwLibDeathTest, AssertEndsTheProgram) {
  fwassert(1);
  // The statement runs in a child process, whose stderr must contain this text.
  EXPECT_DEATH(fwassert(0), "b4Expression");
}

TEST(ByteOrder, MemoryAndStreams) {
  ByteType m[4];
  CopyByte4TypeToMemoryInBigEndian(0x11223344u, m);
  EXPECT_EQ(m[0], 0x11);
  EXPECT_EQ(CopyBigEndianInMemoryToByte4Type(m), 0x11223344u);
  EXPECT_EQ(CopyLittleEndianInMemoryToByte4Type(m), 0x44332211u);
  CopyByte2TypeToMemoryInLittleEndian(0xABCD, m);
  EXPECT_EQ(m[0], 0xCD);
  EXPECT_EQ(CopyLittleEndianInMemoryToByte2Type(m), 0xABCD);
  // Memory holds CD AB, so reading it in the opposite order swaps the bytes.
  EXPECT_EQ(CopyBigEndianInMemoryToByte2Type(m), 0xCDAB);

  char buf[16] = {};
  FILE* f = fmemopen(buf, sizeof buf, "w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WriteByte2TypeBigEndian(f, 0x0102), 1);
  EXPECT_EQ(WriteByte4TypeLittleEndian(f, 0x0A0B0C0Du), 1);
  EXPECT_EQ(WriteByteType(f, 0xEE), 1);
  // A stream open for both needs repositioning between writing and reading.
  rewind(f);
  Byte2Type w = 0;
  Byte4Type d = 0;
  ByteType b = 0;
  EXPECT_EQ(ReadByte2TypeBigEndian(f, &w), 1);
  // The reader without a suffix must match the little-endian writer.
  EXPECT_EQ(ReadByte4Type(f, &d), 1);
  EXPECT_EQ(ReadByteType(f, &b), 1);
  EXPECT_EQ(w, 0x0102);
  EXPECT_EQ(d, 0x0A0B0C0Du);
  EXPECT_EQ(b, 0xEE);
  fclose(f);
}

TEST(ColorTableFile, OpensWithExtensionAndReadsRanges) {
  fwtest::TempDir dir;
  std::string base = dir.path() + "/table";
  std::string file = dir.File("table.lut");
  // Four header bytes, 16 in little-endian order, then twelve letters: offset 4 is 'A' and the
  // file is 16 bytes long.
  fwtest::WriteFile(file, std::string("\x10\x00\x00\x00", 4) + "ABCDEFGHIJKL");
  MFColorTable t;
  ASSERT_EQ(t.SetFilename(base.c_str()), 1);
  EXPECT_EQ(std::string(t.GetFilename()), file);
  Byte4Type header = 0;
  EXPECT_EQ(t.GetHeaderSize(&header), 1);
  EXPECT_EQ(header, 16u);

  unsigned char* data = nullptr;
  // Three bytes from offset 4 go to the end of an 8-byte buffer, with five zeros in front.
  ASSERT_EQ(t.GetData(4, 3, 8, data), 1);
  EXPECT_EQ(std::memcmp(data, "\0\0\0\0\0ABC", 8), 0);
  t.DeleteData(data);
  ASSERT_EQ(t.GetData(6, 2, data), 1);
  EXPECT_EQ(std::memcmp(data, "CD", 2), 0);
  t.DeleteData(data);
  // 14 + 5 is 19, beyond the 16 bytes, and the failed call must leave the pointer null.
  EXPECT_EQ(t.GetData(14, 5, data), 0);  // past the end
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(t.GetData(4, 8, 3, data), 0);  // size smaller than count
  EXPECT_EQ(t.SetPosition(8), 1);
  char block[2];
  EXPECT_EQ(t.GetBlock(block, 2), 1);
  EXPECT_EQ(block[0], 'E');
  t.DeleteData(nullptr);

  MFColorTable twice;
  EXPECT_EQ(twice.SetFilename(file.c_str()), 0);  // opens "table.lut.lut"
  EXPECT_EQ(std::string(twice.GetFilename()), file + ".lut");

  std::string shortFile = dir.File("short.lut");
  fwtest::WriteFile(shortFile, "ab");
  MFColorTable s;
  ASSERT_EQ(s.SetFilename((dir.path() + "/short").c_str()), 1);
  // The marker 77 shows that a failed read leaves the output alone; two bytes cannot fill a
  // four-byte header.
  header = 77;
  EXPECT_EQ(s.GetHeaderSize(&header), 0);
  EXPECT_EQ(header, 77u);

  std::string tooLong(260, 't');
  EXPECT_EQ(s.SetFilename(tooLong.c_str()), 0);
}
