/*
 * Writes traces through the key log and compares the resulting files byte for byte, then drives
 * its reading side over the same format. A writing test calls InitInstance with a file name, logs
 * some records, calls ExitInstance and reads the whole file back. The reading test passes a
 * position to the GetNextKey calls and takes the next one from GetCurrentPosition, so it must walk
 * the records in the order they were logged. The last three tests skip files and hand single
 * strings to the hex, value and line-tag parsers.
 */
#include <diz/keylog.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debugdir.h"

namespace {

class KeyLogTest : public DebugDirTest {};

TEST_F(KeyLogTest, WindowsStyleNameLandsInTheDebugDirectory) {
  KeyLog log;
  // The drive prefix and backslash do not become part of the file name: C:\test.klg is read back
  // below as test.klg inside dir.
  ASSERT_EQ(1, log.InitInstance("C:\\test.klg", 1));
  EXPECT_EQ(0, log.InitInstance("again", 1));  // already initialised
  EXPECT_EQ(1, log.LogKeyValueMethodName("Method", "SetDuplexType"));
  // The type tag follows from the overload, so the cast decides the text: uint32_t gives
  // Byte4Type. A plain 2 would be an int and ask for a different overload.
  EXPECT_EQ(1, log.LogKeyValue("eDuplexType", static_cast<uint32_t>(2)));
  log.ExitInstance();
  EXPECT_EQ("Key:Method=MethodName:SetDuplexType\nKey:eDuplexType=Byte4Type:2\n", Read("test.klg"));
  struct stat st {};
  ASSERT_EQ(0, stat((dir + "/test.klg").c_str(), &st));
  // st_mode also carries the file-type bits; the mask leaves the permissions, which must be read
  // and write for the owner alone.
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(KeyLogTest, RecordFormats) {
  KeyLog log;
  ASSERT_EQ(1, log.InitInstance("test.klg", 1));
  log.LogKeyValue("u8", static_cast<uint8_t>(255));
  log.LogKeyValue("s8", static_cast<int8_t>(-128));
  log.LogKeyValue("u16", static_cast<uint16_t>(65535));
  log.LogKeyValue("s16", static_cast<int16_t>(-2));
  log.LogKeyValue("sb4LeftMargin", static_cast<int32_t>(-5));
  // A flag is not traced by C truth: 2 comes out as FALSE and 1 as TRUE.
  log.LogKeyValueBoolType("fEdgeToEdge", 2);
  log.LogKeyValueBoolType("fUse", 1);
  log.LogKeyValueCharType("c", 'Q');
  // A line feed as the character value leaves the value empty. The record has just its own closing
  // line break, so the next key still starts a fresh line.
  log.LogKeyValueCharType("nl", '\n');
  log.LogKeyValueCharTypeBuffer("pchMechanismPrefix", "/opt/x/lib/libcvnpa08");
  log.ExitInstance();
  EXPECT_EQ(
      "Key:u8=ByteType:255\n"
      "Key:s8=SbyteType:-128\n"
      "Key:u16=Byte2Type:65535\n"
      "Key:s16=Sbyte2Type:-2\n"
      "Key:sb4LeftMargin=Sbyte4Type:-5\n"
      "Key:fEdgeToEdge=BoolType:FALSE\n"
      "Key:fUse=BoolType:TRUE\n"
      "Key:c=FWCharType:Q\n"
      "Key:nl=FWCharType:\n"
      "Key:pchMechanismPrefix=CharTypeBuffer:/opt/x/lib/libcvnpa08\n",
      Read("test.klg"));
}

TEST_F(KeyLogTest, RefusalsWriteNothing) {
  KeyLog log;
  EXPECT_EQ(0, log.LogKeyValue("k", static_cast<uint32_t>(1)));  // not initialised
  EXPECT_EQ(0, log.InitInstance(nullptr, 1));
  ASSERT_EQ(1, log.InitInstance("test.klg", 1));
  // One character over the limit: 256 is refused as a key, while 255 is accepted two lines down.
  std::string longKey(256, 'k');
  EXPECT_EQ(0, log.LogKeyValue(longKey.c_str(), static_cast<uint32_t>(1)));
  EXPECT_EQ(1, log.LogKeyValue(std::string(255, 'k').c_str(), static_cast<uint32_t>(1)));
  EXPECT_EQ(0, log.LogKeyValue(nullptr, static_cast<uint32_t>(1)));
  // The same length limit holds for a method name, here in the value position with a short, valid
  // key.
  EXPECT_EQ(0, log.LogKeyValueMethodName("Method", longKey.c_str()));
  EXPECT_EQ(0, log.LogKeyValueCharTypeBuffer("x", nullptr));
  EXPECT_EQ(1, log.LogKeyValueCharTypeBuffer(longKey.c_str(), "whole"));  // texts are written whole
  EXPECT_EQ(0, log.LogKeyValueByteBuffer("b", nullptr, 3));
  log.ExitInstance();
  std::string text = Read("test.klg");
  // Just two calls after initialisation answered 1, the 255-character key and the "whole" text.
  // Counting line breaks proves that no refused call left even a partial line.
  EXPECT_EQ(2, std::count(text.begin(), text.end(), '\n'));
}

// Hex lines hold 504 bytes; a continued line ends in '~'.
TEST_F(KeyLogTest, ByteBufferLines) {
  // One buffer size with the hex digits expected on each line after the header. Two digits per
  // byte make 504 bytes a full line of 1008; 505 bytes spill one byte onto a second line of 2
  // digits, and 0 bytes give the header alone.
  struct Case {
    uint32_t size;
    std::vector<size_t> lineDigits;
  } cases[] = {{0, {}}, {1, {2}}, {504, {1008}}, {505, {1008, 2}}, {1008, {1008, 1008}}, {1009, {1008, 1008, 2}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.size + 1);  // never a null pointer, even for 0 bytes
    // The pattern starts A0, A7, AE, so the first bytes contain letters and show both upper case
    // and byte order.
    for (uint32_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 0xA0);
    KeyLog log;
    // Each case reuses the same file name and relies on a new initialisation dropping the previous
    // case's record.
    ASSERT_EQ(1, log.InitInstance("test.klg", 1));
    ASSERT_EQ(1, log.LogKeyValueByteBuffer("pbRasterData", data.data(), c.size));
    log.ExitInstance();
    std::string text = Read("test.klg");
    std::string header = "Key:pbRasterData=ByteBufferSize:" + std::to_string(c.size) + ";ByteBufferData:\n";
    ASSERT_EQ(0u, text.find(header)) << text.substr(0, 80);
    size_t pos = header.size();
    for (size_t i = 0; i < c.lineDigits.size(); ++i) {
      bool last = i + 1 == c.lineDigits.size();
      ASSERT_EQ('\t', text[pos]);
      size_t nl = text.find('\n', pos);
      ASSERT_NE(std::string::npos, nl);
      std::string line = text.substr(pos + 1, nl - pos - 1);
      // Each line except the last is one character longer for its '~': with 505 bytes the lines
      // measure 1009 and 2.
      EXPECT_EQ(c.lineDigits[i] + (last ? 0 : 1), line.size()) << c.size;
      // find returns the first '~', so this also rules out a stray one earlier in the line.
      EXPECT_EQ(last ? std::string::npos : line.size() - 1, line.find('~'));
      pos = nl + 1;
    }
    // Nothing may follow the last hex line. For size 0 the loop never runs, and this check alone
    // proves that the header stands by itself.
    EXPECT_EQ(text.size(), pos);
    if (c.size >= 2) {
      EXPECT_EQ(header.size(), text.find("\tA0A7", header.size()));
    }
  }
}

TEST_F(KeyLogTest, BufferTracingOffLeavesTheRecordOut) {
  KeyLog log;
  ASSERT_EQ(1, log.InitInstance("test.klg", 1));
  log.SetLogBuffers(0);
  uint8_t b[3] = {1, 2, 3};
  // Leaving the record out on request counts as success, so the caller still gets 1.
  EXPECT_EQ(1, log.LogKeyValueByteBuffer("pbRasterData", b, 3));
  log.ExitInstance();
  EXPECT_EQ("", Read("test.klg"));
}

TEST_F(KeyLogTest, NewInitialisationReplacesOldTrace) {
  {
    // This log is destroyed at the end of the block without ExitInstance, leaving an earlier trace
    // on disk for the second log to replace.
    KeyLog log;
    log.InitInstance("test.klg", 1);
    log.LogKeyValue("first", static_cast<uint32_t>(1));
  }
  KeyLog log;
  log.InitInstance("test.klg", 0);  // reopened per record: appends within one run
  // The old trace must be dropped once per initialisation and not at each reopening; otherwise
  // only the record for b would remain.
  log.LogKeyValue("a", static_cast<uint32_t>(1));
  log.LogKeyValue("b", static_cast<uint32_t>(2));
  log.ExitInstance();
  EXPECT_EQ("Key:a=Byte4Type:1\nKey:b=Byte4Type:2\n", Read("test.klg"));
}

TEST_F(KeyLogTest, PlantedLinkIsNotFollowed) {
  std::string target = dir + "/other.klg";
  // The link points to a file that does not exist. An open that followed it could create
  // other.klg, which the final stat would then find.
  ASSERT_EQ(0, symlink(target.c_str(), (dir + "/test.klg").c_str()));
  KeyLog log;
  log.InitInstance("test.klg", 1);
  EXPECT_EQ(0, log.LogKeyValue("x", static_cast<uint32_t>(1)));
  log.ExitInstance();
  struct stat st {};
  EXPECT_NE(0, stat(target.c_str(), &st));
}

TEST_F(KeyLogTest, ReadingSideWalksRecords) {
  KeyLog log;
  ASSERT_EQ(1, log.InitInstance("test.klg", 1));
  // 600 bytes exceed the 504 of one hex line, so the reader has to join two lines to rebuild the
  // buffer.
  std::vector<uint8_t> data(600);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  log.LogKeyValueMethodName("Method", "SendBand");
  // Too large for a signed 32-bit value, so a signed conversion on the reading side would show.
  log.LogKeyValue("b4Xstart", static_cast<uint32_t>(4000000000u));
  log.LogKeyValue("sb4TopMargin", static_cast<int32_t>(-7));
  log.LogKeyValueBoolType("fAbortFlag", 0);
  log.LogKeyValueByteBuffer("pbRasterData", data.data(), 600);
  log.LogKeyValueByteBuffer("pbEmpty", data.data(), 0);
  log.LogKeyValue("u16", static_cast<uint16_t>(513));

  // Starts at -1 so that the expected 0 can only come from the call.
  long pos = -1;
  ASSERT_EQ(1, log.GetLogStartPosition(&pos));
  EXPECT_EQ(0, pos);
  long end = 0;
  ASSERT_EQ(1, log.GetLogEndPosition(&end));
  // The 600-byte buffer alone takes 1200 hex digits.
  EXPECT_GT(end, 1200);

  char name[257];
  char text[64];
  uint32_t type = 99, size = 0;
  // The type and size queries do not consume the record: the same pos serves them and the full
  // read that follows.
  ASSERT_EQ(1, log.GetNextKeyType(pos, &type));
  EXPECT_EQ(KL_METHOD_NAME, type);
  ASSERT_EQ(1, log.GetNextKeyNameSize(pos, &size));
  // Sizes of texts count the terminator: "Method" needs 7 and "SendBand" 9. The byte buffer
  // further down reports its plain 600.
  EXPECT_EQ(7u, size);
  ASSERT_EQ(1, log.GetNextKeyValueSize(pos, &size));
  EXPECT_EQ(9u, size);
  ASSERT_EQ(1, log.GetNextKeyAndValue(pos, name, sizeof name, text, sizeof text));
  EXPECT_STREQ("Method", name);
  EXPECT_STREQ("SendBand", text);
  // After a successful read the current position is the start of the next record; each later step
  // depends on fetching it here.
  ASSERT_EQ(1, log.GetCurrentPosition(&pos));

  uint32_t u = 0;
  ASSERT_EQ(1, log.GetNextKeyAndValue(pos, name, sizeof name, &u, sizeof u));
  EXPECT_EQ(4000000000u, u);
  log.GetCurrentPosition(&pos);
  int32_t s = 0;
  ASSERT_EQ(1, log.GetNextKeyAndValue(pos, name, sizeof name, &s, sizeof s));
  EXPECT_EQ(-7, s);
  log.GetCurrentPosition(&pos);
  uint32_t flag = 9;
  ASSERT_EQ(1, log.GetNextKeyAndValue(pos, name, sizeof name, &flag, sizeof flag));
  EXPECT_EQ(0u, flag);
  log.GetCurrentPosition(&pos);

  ASSERT_EQ(1, log.GetNextKeyValueSize(pos, &size));
  EXPECT_EQ(600u, size);
  std::vector<uint8_t> small(599), back(600);
  // One byte short is refused. pos is not refetched, so the next call reads the same record again
  // with enough room.
  EXPECT_EQ(0, log.GetNextKeyAndValue(pos, name, sizeof name, small.data(), 599));  // does not fit
  ASSERT_EQ(1, log.GetNextKeyAndValue(pos, name, sizeof name, back.data(), 600));
  EXPECT_STREQ("pbRasterData", name);
  EXPECT_EQ(data, back);
  log.GetCurrentPosition(&pos);
  // An empty buffer is still a record to be read and stepped over, or the value after it would be
  // missed.
  ASSERT_EQ(1, log.GetNextKeyAndValue(pos, name, sizeof name, back.data(), 600));
  EXPECT_STREQ("pbEmpty", name);
  log.GetCurrentPosition(&pos);
  uint16_t w = 0;
  ASSERT_EQ(1, log.GetNextKeyAndValue(pos, name, sizeof name, &w, sizeof w));
  EXPECT_EQ(513, w);
  log.GetCurrentPosition(&pos);
  uint32_t atEnd = 0;
  ASSERT_EQ(1, log.IsAtEndOfLogFile(pos, &atEnd));
  EXPECT_EQ(1u, atEnd);
}

// A traced text is cut at its first line break: one record stays one line,
// whatever a serial number or path holds.
TEST_F(KeyLogTest, LineBreaksInTextsCannotForgeRecords) {
  KeyLog log;
  ASSERT_EQ(1, log.InitInstance("test.klg", 1));
  EXPECT_EQ(1, log.LogKeyValueCharTypeBuffer("acPrinterSerialNumber", "SN1\nKey:Method=MethodName:Forged"));
  // A carriage return ends the text just as a line feed does, and a cut text still answers 1.
  EXPECT_EQ(1, log.LogKeyValueMethodName("Method", "SetPaperSize\rKey:x=Byte4Type:1"));
  // A text that begins with a line break is written as an empty value rather than refused.
  EXPECT_EQ(1, log.LogKeyValueCharTypeBuffer("pchCommonPrefix", "\n"));
  log.ExitInstance();
  EXPECT_EQ(
      "Key:acPrinterSerialNumber=CharTypeBuffer:SN1\n"
      "Key:Method=MethodName:SetPaperSize\n"
      "Key:pchCommonPrefix=CharTypeBuffer:\n",
      Read("test.klg"));
}

// A byte buffer answers 1 only when exactly the count its header declares
// was read; fewer bytes would leave stale ones in the caller's buffer.
TEST_F(KeyLogTest, ByteBufferMustHoldItsDeclaredCount) {
  // Recorded text and the expected answer. The second case declares 3 bytes but its two lines give
  // AA and BB, so it fails; the fourth adds CC and passes. The last two use the other accepted
  // layout, 0xAA per line with a comma when more follows.
  struct Case {
    const char* record;
    int answer;
  } cases[] = {
      {"Key:pb=ByteBufferSize:8;ByteBufferData:\n\tAABB\n", 0},
      {"Key:pb=ByteBufferSize:3;ByteBufferData:\n\tAA~\n\tBB\n", 0},
      {"Key:pb=ByteBufferSize:2;ByteBufferData:\n\tAABB\n", 1},
      {"Key:pb=ByteBufferSize:3;ByteBufferData:\n\tAA~\n\tBBCC\n", 1},
      {"Key:pb=ByteBufferSize:2;ByteBufferData:\n0xAA,\n0xBB\n", 1},
      {"Key:pb=ByteBufferSize:2;ByteBufferData:\n0xAA\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // log opens it.
    std::ofstream(dir + "/damaged.klg", std::ios::binary | std::ios::trunc) << c.record;
    KeyLog log;
    // Initialising must leave the existing file readable; these records are read without anything
    // being logged first.
    ASSERT_EQ(1, log.InitInstance("damaged.klg", 1));
    char name[257];
    // Eight bytes match the largest declared size, so a refusal comes from the missing data and
    // not from a small buffer.
    std::vector<uint8_t> back(8, 0x55);
    EXPECT_EQ(c.answer, log.GetNextKeyAndValue(0, name, sizeof name, back.data(), 8));
  }
}

TEST(KeyLogHex, OnlyUpperCaseDigits) {
  KeyLog log;
  uint8_t b = 0;
  struct Case {
    const char* text;
    int ok;
    uint8_t value;
  } cases[] = {{"00", 1, 0}, {"FF", 1, 255}, {"A5", 1, 0xA5}, {"a5", 0, 0}, {"G0", 0, 0}, {"0", 0, 0}, {"", 0, 0}};
  for (const Case& c : cases) {
    // Zero filled, so the texts shorter than two digits stay terminated and both digit positions
    // can be read.
    char buf[3] = {0, 0, 0};
    std::memcpy(buf, c.text, std::strlen(c.text));
    EXPECT_EQ(c.ok, log.ConvertASCIIHexToByteType(buf, &b)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.value, b);
    }
  }
}

// Value conversion by type: only the unsigned 32-bit forms fail without a
// digit; the others read such a value as 0.
TEST(KeyLogValues, ConversionByType) {
  KeyLog log;
  struct Case {
    const char* line;
    uint32_t type;
    int ok;
    uint32_t value;  // the bytes written, widened
    uint32_t width;
  } cases[] = {
      {"Key:a=ByteType:255", KL_BYTE, 1, 255, 1},
      {"Key:a=SbyteType:-1", KL_SBYTE, 1, 0xFF, 1},
      {"Key:a=ByteType:", KL_BYTE, 1, 0, 1},
      {"Key:a=Sbyte2Type:-2", KL_SBYTE2, 1, 0xFFFE, 2},
      {"Key:a=Byte2Type:x", KL_BYTE2, 1, 0, 2},
      {"Key:a=Sbyte4Type:-5", KL_SBYTE4, 1, 0xFFFFFFFBu, 4},
      {"Key:a=SintType:", KL_SINT, 1, 0, 4},
      {"Key:a=Byte4Type:4000000000", KL_BYTE4, 1, 4000000000u, 4},
      {"Key:a=Byte4Type:", KL_BYTE4, 0, 0, 4},
      {"Key:a=IntType:none", KL_INT, 0, 0, 4},
      {"Key:a=BoolType:FALSE", KL_BOOL, 1, 0, 4},
      {"Key:a=BoolType:yes", KL_BOOL, 1, 1, 4},
  };
  for (const Case& c : cases) {
    uint32_t out = 0;
    EXPECT_EQ(c.ok, log.ParseKeyValueForStandardType(c.line, c.type, &out, c.width)) << c.line;
    if (c.ok) {
      uint32_t got = 0;
      // Only the width bytes that the type defines are compared. Sbyte2Type:-2 fills two bytes
      // with 0xFFFE and is not sign-extended; placing them at the start of got assumes a
      // little-endian machine.
      std::memcpy(&got, &out, c.width);
      EXPECT_EQ(c.value, got) << c.line;
    }
  }
}

TEST(KeyLogClassify, FirstKnownTag) {
  // The buffer header contains two tags and the CharTypeBuffer line has another tag's name as its
  // text; in both the first one decides. An unknown tag gives -1.
  struct Case {
    const char* line;
    int type;
  } cases[] = {{"Key:a=ByteType:1", KL_BYTE},          {"Key:a=SbyteType:1", KL_SBYTE},
               {"Key:a=Byte2Type:1", KL_BYTE2},        {"Key:a=Sbyte2Type:1", KL_SBYTE2},
               {"Key:a=Byte4Type:1", KL_BYTE4},        {"Key:a=Sbyte4Type:1", KL_SBYTE4},
               {"Key:a=IntType:1", KL_INT},            {"Key:a=SintType:1", KL_SINT},
               {"Key:a=BoolType:TRUE", KL_BOOL},       {"Key:a=FWCharType:x", KL_CHAR},
               {"Key:a=ByteBufferSize:3;ByteBufferData:", KL_BYTE_BUFFER},
               {"Key:Method=MethodName:StartDoc", KL_METHOD_NAME},
               {"Key:p=CharTypeBuffer:FWCharType", KL_CHAR_BUFFER},
               {"Key:a=Unknown:1", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.type, KeyLog::ClassifyLine(c.line)) << c.line;
}

}  // namespace
