// The scanner command protocol: command bytes per command set, the NPA
// wrapping, and stripping record headers out of the scan-data stream.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanlib/configreader.h"
#include "scanlib/databuffer.h"
#include "scanlib/icommand.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Spaces in the text only group the digits for the eye and are dropped first. Digits are then read
// in pairs, so "1B 53" gives two bytes, and an odd digit at the end would be ignored.
Bytes Hex(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  Bytes out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

struct Option {
  const char* key;
  int value;
};

// The bytes of one command from a fresh command object of `version`.
Bytes Command(int version, int npa, int id, std::vector<Option> options = {}) {
  std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(version));
  FlatFileReader config;
  for (const Option& o : options) config.SetIntOption(o.key, o.value);
  // With no options the command gets no reader, so its parameter block shows the command's own
  // defaults. Passing an empty reader here would test something else.
  if (!options.empty()) cmd->setConfigReader(&config);
  cmd->setNpa(npa);
  cmd->setCommandId(id);
  unsigned char* out = nullptr;
  int len = 0;
  // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value. On
  // failure with both outputs untouched the result is an empty vector.
  EXPECT_EQ(cmd->getCommand(&out, &len), 0);
  Bytes bytes(out, out + len);
  // The command's bytes come back in an array the caller owns, so they are copied out before this.
  delete[] out;
  return bytes;
}

// Neither helper checks its range: the bytes asked for must lie within `b`.
Bytes Tail(const Bytes& b, size_t n) { return Bytes(b.end() - static_cast<long>(n), b.end()); }
Bytes Slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

// Versions 0 and 999 both fall back to set 326. In each row the strip size less the minimum is 8,
// the part of a record header that its length field doesn't count.
TEST(ScanCommand, FactoryGivesEachSetItsLayout) {
  struct Case {
    int asked, version, strip, stripMin;
  } cases[] = {{0, 326, 9, 1}, {326, 326, 9, 1}, {401, 401, 10, 2}, {402, 402, 31, 23}, {999, 326, 9, 1}};
  for (const Case& c : cases) {
    std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(c.asked));
    EXPECT_EQ(cmd->getVersion(), c.version) << c.asked;
    EXPECT_EQ(cmd->getStripSize(), c.strip) << c.asked;
    EXPECT_EQ(cmd->getStripMin(), c.stripMin) << c.asked;
  }
}

TEST(ScanCommand, RecordsOfEveryId) {
  // Indexed by command id. Byte 4 holds the length of what follows the 8-byte record: 0x18 for ids
  // 3 and 4, whose 24-byte block makes 32 bytes in all.
  const char* records[8] = {"1B530F0000000000", "1B53040000008000", "1B53030000008000", "1B53050018008000",
                            "1B53010018008000", "1B53060000008000", "1B44040000008000", "1B53020000000000"};
  for (int id : {0, 1, 2, 5, 6, 7}) EXPECT_EQ(Command(326, 0, id), Hex(records[id])) << id;
  // Lock and start carry the parameter block behind the record.
  for (int id : {3, 4}) EXPECT_EQ(Slice(Command(326, 0, id), 0, 8), Hex(records[id])) << id;
  // Ids outside 0..7 are the cancel record.
  EXPECT_EQ(Command(326, 0, 9), Hex(records[0]));
  EXPECT_EQ(Command(402, 0, -1), Hex(records[0]));
}

TEST(ScanCommand, GetPropertiesWrappedInNpa) {
  // The length 0x0019 is 25, the packet's 28 bytes less the first three. The 00 before the record
  // is the pad count.
  EXPECT_EQ(Command(326, 1, 2), Hex("A5001910 0183AABBCCDD 0200 1B53030000008000 AABBCCDDAABBCCDD"));
}

// Golden parameter blocks, one table row per command set.
TEST(ScanCommand, ParameterBlocks) {
  const std::vector<Option> scan = {{"COLORDEPTH", 3},    {"COMPRESSION", 1},    {"COMPRESSIONLEVEL", 80},
                                    {"PREVIEW", 1},       {"PIXELS_PER_LINE", 2550}, {"LINES", 3508},
                                    {"SCANOFFSETX", 10},  {"SCANOFFSETY", 0x10203}, {"CURRENTDPI", 300},
                                    {"SCAN_SOURCE", 2}};
  // Numbers are little-endian: 2550 is 0x09F6 and so F6 09 00 00, and 300 is written twice as 2C
  // 01. Offset 0x10203 shows the order of all the bytes.
  const std::string block326 =
      "1B530100 18008000 03 01 50 04 F6090000 B40D0000 0A000000 03020100 2C01 2C01";
  EXPECT_EQ(Command(326, 0, 4, scan), Hex(block326));
  // Set 401 adds two bytes for the source, where option 2 becomes code 4. The length therefore
  // grows from 0x18 to 0x1A.
  Bytes v401 = Hex(block326 + "0400");
  v401[4] = 0x1A;
  EXPECT_EQ(Command(401, 0, 4, scan), v401);
  // Set 402 adds eleven bytes to the 326 block, the source among them, so the length is 24 + 11 =
  // 35, or 0x23.
  Bytes v402 = Hex(block326 + "0400 010101 0080 0080 01 02");
  v402[4] = 0x23;
  EXPECT_EQ(Command(402, 0, 4, scan), v402);
  v402[2] = 0x05;  // the lock command carries the same block
  EXPECT_EQ(Command(402, 0, 3, scan), v402);
}

TEST(ScanCommand, DepthPreviewAndResolutionFields) {
  const Bytes start = Command(326, 0, 4, {{"COLORDEPTH", 3}, {"PREVIEW", 0}, {"CURRENTDPI", 300}});
  ASSERT_EQ(start.size(), 32u);
  EXPECT_EQ(start[8], 3);
  // Preview off gives 3 in this byte; the golden blocks, with preview on, have 4.
  EXPECT_EQ(start[11], 3);
  EXPECT_EQ(Slice(start, 28, 4), Hex("2C012C01"));
  // Without a reader: depth code 2, filter 3, source 1, everything else 0.
  const Bytes bare = Command(401, 0, 4);
  EXPECT_EQ(Slice(bare, 8, 26), Hex("02000003 00000000 00000000 00000000 00000000 00000000 0100"));
}

// Option 2 maps to 4 and option 3 to 0, while 0 and 5 get the same code as 1. Byte 32 is the first
// one past the 326 block, so only sets 401 and 402 can be asked for it.
TEST(ScanCommand, SourceCodes) {
  struct Case {
    int option, code;
  } cases[] = {{1, 1}, {2, 4}, {3, 0}, {5, 1}, {0, 1}};
  for (const Case& c : cases) {
    for (int version : {401, 402}) {
      EXPECT_EQ(Command(version, 0, 4, {{"SCAN_SOURCE", c.option}})[32], c.code) << version << " " << c.option;
    }
  }
}

TEST(ScanCommand, NpaPacketSizesAndPads) {
  struct Case {
    int version, id;
    size_t total, pad;
  } cases[] = {{326, 2, 28, 0}, {326, 3, 52, 0}, {401, 4, 56, 2}, {402, 3, 64, 1}};
  for (const Case& c : cases) {
    const Bytes plain = Command(c.version, 0, c.id);
    const Bytes packet = Command(c.version, 1, c.id);
    ASSERT_EQ(packet.size(), c.total) << c.version;
    EXPECT_EQ((packet[1] << 8) | packet[2], static_cast<int>(c.total - 3));
    EXPECT_EQ(packet[11], c.pad);
    EXPECT_EQ(Slice(packet, 12, c.pad), Bytes(c.pad, 0));
    // The pad stands ahead of the command, not behind it, so the command's offset moves with the
    // pad count.
    EXPECT_EQ(Slice(packet, 12 + c.pad, plain.size()), plain);
    EXPECT_EQ(Tail(packet, 8), Hex("AABBCCDDAABBCCDD"));
  }
  EXPECT_EQ(Tail(Command(402, 0, 3), 9), Hex("010101008000800102"));
  // The daemon's form: the same packet with flag 0.
  unsigned char daemon[28];
  ASSERT_TRUE(WriteScanNpaPacket(AIO_ESC_CMD[2], 8, 0x00, daemon, sizeof daemon));
  EXPECT_EQ(daemon[3], 0x00);
  // One byte less than the 28 needed is refused.
  EXPECT_FALSE(WriteScanNpaPacket(AIO_ESC_CMD[2], 8, 0x10, daemon, 27));
  // A command of 70000 bytes can't be described by the packet's two length bytes, which end at
  // 65535; the size 0 reports that.
  EXPECT_EQ(ScanNpaPacketSize(70000), 0);
}

TEST(ScanCommand, SettersKeepTheirRules) {
  std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(326));
  FlatFileReader config;
  EXPECT_EQ(cmd->setConfigReader(nullptr), 2);
  EXPECT_EQ(cmd->setConfigReader(&config), 0);
  EXPECT_EQ(cmd->setConfigReader(nullptr), 2);
  config.SetIntOption("CURRENTDPI", 600);
  EXPECT_EQ(cmd->getCurrentDPI(), 600);  // the earlier reader stayed, read at every call
  // The flag is stored as 0 or 1: a positive value becomes 1 and a negative one 0.
  cmd->setNpa(7);
  EXPECT_EQ(cmd->getNpa(), 1);
  cmd->setNpa(-3);
  EXPECT_EQ(cmd->getNpa(), 0);
}

// ---- removeESC ----

// What the transports do after a block arrives: strip, move the processed
// bytes on, again while removeESC asks for it.
int Strip(ICommand& cmd, DataBuffer& raw, Bytes& out) {
  int again = 0;
  do {
    again = cmd.removeESC(&raw);
    // A broken record ends the loop at once, and the caller gets the negative code.
    if (again < 0) return again;
    const int n = raw.GetProcessedDataSize();
    std::vector<unsigned char> moved(static_cast<size_t>(n));
    if (n > 0) raw.GetProcessedData(moved.data(), n);
    out.insert(out.end(), moved.begin(), moved.end());
  } while (again == 1);
  return 0;
}

Bytes DataRecord(int strip, int stripMin, const Bytes& payload) {
  Bytes r(static_cast<size_t>(strip), 0);
  r[0] = 0x1B;
  r[1] = 0x53;
  r[2] = 0x02;
  // The length field counts the payload plus `stripMin` header bytes. A 100-byte payload for set
  // 326 gives 101, stored low byte first as 65 00. The sum must fit in 16 bits.
  const size_t length = payload.size() + static_cast<size_t>(stripMin);
  r[4] = static_cast<unsigned char>(length);
  r[5] = static_cast<unsigned char>(length >> 8);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

TEST(RemoveEsc, WorkedExample) {
  std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(326));
  // Length 0x65 is 101, less the one counted header byte: 100 bytes of payload. Of the 200 bytes,
  // 9 are stripped and 100 marked as processed, and the 91 left over make removeESC return 1.
  Bytes stream = {0x1B, 0x53, 0x02, 0x00, 0x65, 0x00, 0, 0, 0};
  for (int i = 0; i < 191; ++i) stream.push_back(static_cast<unsigned char>(i));
  DataBuffer raw;
  raw.SetRawData(stream.data(), static_cast<int>(stream.size()));
  EXPECT_EQ(cmd->removeESC(&raw), 1);
  EXPECT_EQ(raw.GetProcessedDataSize(), 100);
  EXPECT_EQ(raw.GetRawDataSize(), 91);
  EXPECT_EQ(cmd->getPendingRecordBytes(), 0);
  EXPECT_EQ(raw.GetAllDataSize(), 191);
}

TEST(RemoveEsc, ShortAndBrokenStarts) {
  struct Case {
    const char* name;
    int version;
    Bytes bytes;
    int result;
    int processed;  // payload marked
    // A start that could still become a header stays raw with result 0, until more bytes decide
    // it. A length under the set's minimum is an error and leaves the raw bytes in place, while
    // one equal to it is a valid record without payload.
    int rawLeft;
  } cases[] = {
      {"lone_esc_waits", 326, {0x1B}, 0, 0, 1},
      {"tag_prefix_waits", 326, {0x1B, 0x53}, 0, 0, 2},
      {"two_other_bytes_are_payload", 326, {0x41, 0x42}, 0, 2, 0},
      {"esc_then_other_is_payload", 326, {0x1B, 0x44}, 0, 2, 0},
      {"incomplete_header_waits", 402, {0x1B, 0x53, 0x02, 0, 0x30, 0, 0, 0, 0, 0}, 0, 0, 10},
      {"length_below_minimum", 402, DataRecord(31, 0, {}), ICommand::REMOVE_ESC_BROKEN, 0, 31},
      {"length_zero_326", 326, DataRecord(9, 0, {}), ICommand::REMOVE_ESC_BROKEN, 0, 9},
      {"empty_record", 401, DataRecord(10, 2, {}), 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(c.version));
    DataBuffer raw;
    raw.SetRawData(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(cmd->removeESC(&raw), c.result) << c.name;
    EXPECT_EQ(raw.GetProcessedDataSize(), c.processed) << c.name;
    EXPECT_EQ(raw.GetRawDataSize(), c.rawLeft) << c.name;
  }
}

// Records of random sizes, the stream cut at random points: the payloads
// come out exactly, in order, for every command set.
TEST(RemoveEsc, RandomRecordsAndSplitsGiveThePayloads) {
  // The fixed seed repeats the same records and cuts on each run, so a failing round can be
  // reproduced.
  std::mt19937 rng(36);
  for (int version : {326, 401, 402}) {
    for (int round = 0; round < 20; ++round) {
      std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(version));
      Bytes stream, expected;
      const int records = 1 + static_cast<int>(rng() % 12);
      for (int r = 0; r < records; ++r) {
        // About a third of the payloads are under 40 bytes, and may be empty; the rest go up to
        // 8999, which still fits the length field with the largest `stripMin`.
        Bytes payload(rng() % 3 == 0 ? rng() % 40 : rng() % 9000);
        // Payload that looks like a header must stay payload.
        for (auto& b : payload) b = rng() % 4 == 0 ? 0x1B : static_cast<unsigned char>(rng());
        if (payload.size() > 12) payload[0] = 0x1B, payload[1] = 0x53, payload[2] = 0x02;
        const Bytes rec = DataRecord(cmd->getStripSize(), cmd->getStripMin(), payload);
        stream.insert(stream.end(), rec.begin(), rec.end());
        expected.insert(expected.end(), payload.begin(), payload.end());
      }
      DataBuffer raw;
      Bytes out;
      for (size_t at = 0; at < stream.size();) {
        // Pieces of 1 to 5000 bytes cut through headers as well as payloads, and a long record
        // spans several. One command and one buffer must therefore serve the whole stream, since a
        // record begun in one piece is finished in a later one.
        const size_t n = std::min<size_t>(1 + rng() % 5000, stream.size() - at);
        raw.SetRawData(stream.data() + at, static_cast<int>(n));
        ASSERT_EQ(Strip(*cmd, raw, out), 0);
        at += n;
      }
      // Only the header of an empty last record may still wait.
      EXPECT_LE(raw.GetRawDataSize(), cmd->getStripSize());
      ASSERT_EQ(out, expected) << version << " round " << round;
    }
  }
}

}  // namespace
