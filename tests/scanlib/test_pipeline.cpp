#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cvntest/tempdir.h"
#include "logcapture.h"
#include "scanadjust_record.h"
#include "scanlib/configreader.h"
#include "scanlib/databuffer.h"
#include "scanlib/imagehandlers.h"
#include "scanlib/manipulation.h"
#include "tambelencoder.h"
#include "tambeltestutil.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Drain(DataBuffer& b) {
  Bytes out(static_cast<size_t>(std::max(b.GetProcessedDataSize(), 1)));
  out.resize(static_cast<size_t>(b.GetProcessedData(out.data(), static_cast<int>(out.size()))));
  return out;
}

Bytes All(const DataBuffer& b) {
  Bytes out(static_cast<size_t>(std::max(b.GetAllDataSize(), 1)));
  out.resize(static_cast<size_t>(b.GetAllData(out.data(), static_cast<int>(out.size()))));
  return out;
}

// ---- DataBuffer ----

TEST(DataBuffer, ProcessedMarkAndDraining) {
  DataBuffer b;
  EXPECT_EQ(b.GetRawDataPtr(), nullptr);
  const Bytes data = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(b.SetRawData(data.data(), 0), 0);
  EXPECT_EQ(b.SetRawData(nullptr, 3), 0);
  ASSERT_EQ(b.SetRawData(data.data(), 6), 1);
  EXPECT_EQ(b.GetRawDataSize(), 6);
  EXPECT_EQ(*b.GetRawDataPtr(), 1);
  EXPECT_EQ(b.SetProcessedDataSize(-1), 0);
  EXPECT_EQ(b.SetProcessedDataSize(4), 1);
  EXPECT_EQ(*b.GetRawDataPtr(), 5);
  EXPECT_EQ(b.SetProcessedDataSize(100), 1);  // capped at the total
  EXPECT_EQ(b.GetProcessedDataSize(), 6);
  EXPECT_EQ(b.GetRawDataPtr(), nullptr);

  unsigned char two[2];
  EXPECT_EQ(b.GetProcessedData(two, 0), 0);
  EXPECT_EQ(b.GetProcessedData(two, 2), 2);
  EXPECT_EQ(two[1], 2);
  EXPECT_EQ(b.GetAllDataSize(), 4);
  unsigned char small[3];
  EXPECT_EQ(b.GetAllData(small, 3), 0);  // the whole store or nothing
  EXPECT_EQ(All(b), (Bytes{3, 4, 5, 6}));

  DataBuffer dest;
  EXPECT_EQ(b.GetProcessedData(&dest, 3), 3);
  EXPECT_EQ(dest.GetRawDataSize(), 3);  // arrives raw
  EXPECT_EQ(All(dest), (Bytes{3, 4, 5}));
  EXPECT_EQ(b.GetProcessedData(&b, 1), 0);
  // A store never passes INT_MAX bytes; the refusal reads nothing.
  EXPECT_EQ(b.SetRawData(data.data(), INT_MAX), 0);
  EXPECT_EQ(b.GetAllDataSize(), 1);
  EXPECT_EQ(b.ReplaceRawFront(0, INT_MAX), nullptr);
  EXPECT_EQ(b.GetAllDataSize(), 1);
  b.Reset();
  EXPECT_EQ(b.GetAllDataSize(), 0);
  EXPECT_EQ(b.GetProcessedDataSize(), 0);
}

// Random appends, marks, drains, moves and replacements against a plain
// model of the store.
TEST(DataBuffer, BehavesLikeItsModelUnderRandomUse) {
  std::mt19937 rng(7);
  DataBuffer b;
  Bytes model;
  int processed = 0;
  unsigned char next = 0;
  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(rng() % 5);
    const int n = static_cast<int>(rng() % 3000);
    if (op == 0 && n > 0) {
      Bytes add(static_cast<size_t>(n));
      for (auto& c : add) c = next++;
      ASSERT_EQ(b.SetRawData(add.data(), n), 1);
      model.insert(model.end(), add.begin(), add.end());
    } else if (op == 1) {
      b.SetProcessedDataSize(n);
      processed = std::min<int>(processed + n, static_cast<int>(model.size()));
    } else if (op == 2) {
      Bytes out(static_cast<size_t>(n + 1));
      const int got = b.GetProcessedData(out.data(), n);
      const int want = n < 1 ? 0 : std::min(n, processed);
      ASSERT_EQ(got, want);
      ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, model.begin()));
      model.erase(model.begin(), model.begin() + got);
      processed -= got;
    } else if (op == 3) {
      const int raw = static_cast<int>(model.size()) - processed;
      const int consumed = raw ? static_cast<int>(rng() % (raw + 1)) : 0;
      unsigned char* to = b.ReplaceRawFront(consumed, n);
      ASSERT_TRUE(to != nullptr || (n == 0 && model.empty()));
      Bytes fill(static_cast<size_t>(n), static_cast<unsigned char>(step));
      if (n) std::memcpy(to, fill.data(), static_cast<size_t>(n));
      model.erase(model.begin() + processed, model.begin() + processed + consumed);
      model.insert(model.begin() + processed, fill.begin(), fill.end());
      processed += n;
    } else {
      DataBuffer other;
      const int moved = b.GetProcessedData(&other, n);
      ASSERT_EQ(moved, std::min(n, processed) < 1 ? 0 : std::min(n, processed));
      model.erase(model.begin(), model.begin() + moved);
      processed -= moved;
    }
    ASSERT_EQ(b.GetAllDataSize(), static_cast<int>(model.size()));
    ASSERT_EQ(b.GetProcessedDataSize(), processed);
    if (step % 97 == 0) { ASSERT_EQ(All(b), model); }
  }
}

// ---- ImageData ----

TEST(ImageData, OwnAppendTakesExactlyOnePage) {
  ImageData image;
  EXPECT_EQ(image.GetTripletType(), UNKNOWN);
  ASSERT_EQ(image.SetAttributes(4, 3, 12, RGB, FLIP_OFF, COMPRESSION_OFF_RAW, 0), 1);
  const Bytes page(36, 7);
  EXPECT_EQ(image.SetRawData(page.data(), 30), 1);
  EXPECT_EQ(image.SetRawData(page.data(), 10), 1);
  EXPECT_EQ(image.GetAllDataSize(), 36);
  EXPECT_EQ(image.SetRawData(page.data(), 1), 1);
  EXPECT_EQ(image.GetAllDataSize(), 36);  // the next byte is dropped
  // The plain append of a buffer move is not limited.
  DataBuffer more;
  more.SetRawData(page.data(), 5);
  more.SetProcessedDataSize(5);
  EXPECT_EQ(more.GetProcessedData(&image, 5), 5);
  EXPECT_EQ(image.GetAllDataSize(), 41);
}

TEST(ImageData, PageAllowancePastIntIsRefused) {
  ImageData image;
  EXPECT_EQ(image.SetAttributes(100000, 100000, 300000, RGB, FLIP_OFF, COMPRESSION_OFF_RAW, 0), 0);
  EXPECT_EQ(image.GetRemainingAllowance(), 0);
  const Bytes b(4, 1);
  image.SetRawData(b.data(), 4);
  EXPECT_EQ(image.GetAllDataSize(), 0);
  EXPECT_EQ(image.SetAttributes(10, -1, 30, GRAY, FLIP_OFF, COMPRESSION_OFF_RAW, 0), 0);
}

struct AttributeCase {
  int depth, bgr, adfFlip, flatFlip, compression, adfJob;
  TripletTypeEnum triplet;
  FlipEnum flip;
  int channels;
  int level;
};

class ImageAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ImageAttributes, FromTheOptionStore) {
  const AttributeCase& c = GetParam();
  FlatFileReader config;
  config.SetIntOption("CURRENTDPI", 100);
  config.SetDoubleOption("CURRENTBRX", 25.5);
  config.SetDoubleOption("CURRENTBRY", 12.8);
  config.SetIntOption("COLORDEPTH", c.depth);
  config.SetIntOption("BGRTORGB", c.bgr);
  config.SetIntOption("ADFSIDEFLIP", c.adfFlip);
  config.SetIntOption("FLATBEDSIDEFLIP", c.flatFlip);
  config.SetIntOption("COMPRESSION", c.compression);
  config.SetIntOption("COMPRESSIONLEVEL", 70);
  ImageData image;
  image.SetInterleaveInfo(1, 2, 3, 4, 5);
  ASSERT_EQ(image.SetAttributes(&config, c.adfJob), 1);
  EXPECT_EQ(image.GetScanWidth(), 100);
  EXPECT_EQ(image.GetScanHeight(), 50);
  EXPECT_EQ(image.GetStride(), 100 * c.depth);
  EXPECT_EQ(image.GetTripletType(), c.triplet);
  EXPECT_EQ(image.GetSideFlip(), c.flip);
  EXPECT_EQ(image.GetNumOfChannels(), c.channels);
  EXPECT_EQ(image.GetCompressionLevel(), c.level);
  EXPECT_EQ(image.GetInterleave(), 0);
  EXPECT_EQ(image.GetInterleaveTrim(), 0);
  EXPECT_EQ(image.GetRemainingAllowance(), 50 * 100 * c.depth);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageAttributes,
                         ::testing::Values(AttributeCase{3, 1, 0, 1, 1, 0, BGR, FLIP_ON, 3, 70},
                                           AttributeCase{3, 0, 1, 0, 0, 0, RGB, FLIP_OFF, 3, 0},
                                           AttributeCase{3, 0, 1, 0, 0, 1, RGB, FLIP_ON, 3, 0},
                                           AttributeCase{1, 1, 0, 1, 1, 1, GRAY, FLIP_OFF, 1, 70}));

TEST(ImageData, ApplyAdjustmentsNarrowsLines) {
  ImageData image;
  image.SetAttributes(4, 3, 12, RGB, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
  Bytes data(32);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i + 1);
  image.RecordAttributes(4, 3);
  EXPECT_EQ(image.ApplyAdjustments(data.data(), 32, 0), 32);
  image.RecordAttributes(2, 3);
  // Lines of 12 bytes keep their first 6; the last line has 8 bytes.
  EXPECT_EQ(image.ApplyAdjustments(data.data(), 32, 0), 18);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 18),
            (Bytes{1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 25, 26, 27, 28, 29, 30}));
  EXPECT_TRUE(std::all_of(data.begin() + 18, data.end(), [](unsigned char c) { return c == 0; }));
  // A shorter last line gives only what it holds.
  Bytes tail = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(image.ApplyAdjustments(tail.data(), 14, 0), 8);
  image.RecordAttributes(6, 3);
  EXPECT_EQ(image.ApplyAdjustments(tail.data(), 14, 0), 14);
}

// ---- Manipulations ----

struct StepCase {
  const char* name;
  const char* step;  // "flip" or "swap"
  TripletTypeEnum triplet;
  int width, stride;
  Bytes in, out;
  int result;
};

class Manipulations : public ::testing::TestWithParam<StepCase> {};

TEST_P(Manipulations, InPlaceOnWholeLines) {
  const StepCase& c = GetParam();
  ImageData image;
  const int lines = static_cast<int>(c.in.size()) / c.stride;
  image.SetAttributes(c.width, lines, c.stride, c.triplet, FLIP_ON, COMPRESSION_OFF_RAW, 0);
  image.SetRawData(c.in.data(), static_cast<int>(c.in.size()));
  std::unique_ptr<IManipulation> step;
  if (std::string(c.step) == "flip") {
    step = std::make_unique<IMSideFlip>();
  } else {
    step = std::make_unique<IMBGRtoRGB>();
  }
  EXPECT_EQ(step->Perform(&image, static_cast<int>(c.in.size())), c.result);
  EXPECT_EQ(All(image), c.out);
  EXPECT_EQ(image.GetTripletType(), c.triplet);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Manipulations,
    ::testing::Values(
        StepCase{"flip_colour", "flip", RGB, 3, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {7, 8, 9, 4, 5, 6, 1, 2, 3}, 1},
        StepCase{"swap_colour", "swap", BGR, 3, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 2, 1, 6, 5, 4, 9, 8, 7}, 1},
        StepCase{"swap_needs_bgr", "swap", RGB, 3, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        StepCase{"flip_grey", "flip", GRAY, 3, 3, {1, 2, 3}, {3, 2, 1}, 1},
        StepCase{"flip_keeps_filler",
                 "flip",
                 RGB,
                 3,
                 12,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 90, 91, 92, 11, 12, 13, 14, 15, 16, 17, 18, 19, 93, 94, 95},
                 {7, 8, 9, 4, 5, 6, 1, 2, 3, 90, 91, 92, 17, 18, 19, 14, 15, 16, 11, 12, 13, 93, 94, 95},
                 1},
        StepCase{"swap_keeps_filler", "swap", BGR, 3, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 90, 91, 92},
                 {3, 2, 1, 6, 5, 4, 9, 8, 7, 90, 91, 92}, 1},
        // A width wider than the stride stays inside each line.
        StepCase{"flip_width_past_stride", "flip", GRAY, 8, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines long enough for the vector paths, against a plain per-pixel form,
// for every width from 0 to 80 pixels and the chain's one-pass mirror.
TEST(Manipulations, LongLinesMatchAPlainPerPixelForm) {
  for (int width = 0; width <= 80; ++width) {
    const int stride = width * 3 + 5;
    Bytes line(static_cast<size_t>(stride) * 2);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>(i * 37 + width);
    Bytes swapped = line, flipped = line, both = line;
    for (int l = 0; l < 2; ++l) {
      unsigned char* s = swapped.data() + l * stride;
      unsigned char* f = flipped.data() + l * stride;
      for (int x = 0; x < width; ++x) std::swap(s[3 * x], s[3 * x + 2]);
      for (int x = 0; x < width; ++x) std::memcpy(f + 3 * x, line.data() + l * stride + 3 * (width - 1 - x), 3);
      std::memcpy(both.data() + l * stride, f, static_cast<size_t>(width) * 3);
      for (int x = 0; x < width; ++x) std::swap(both[l * stride + 3 * x], both[l * stride + 3 * x + 2]);
    }
    struct Run {
      bool swap, flip;
      const Bytes& expected;
    };
    for (const Run& run : {Run{true, false, swapped}, Run{false, true, flipped}, Run{true, true, both}}) {
      ImageData image;
      image.SetAttributes(width, 2, stride, BGR, FLIP_ON, COMPRESSION_OFF_RAW, 0);
      image.SetRawData(line.data(), static_cast<int>(line.size()));
      RawDataHandler chain;
      if (run.swap) chain.Append(std::make_unique<IMBGRtoRGB>());
      if (run.flip) chain.Append(std::make_unique<IMSideFlip>());
      ASSERT_EQ(chain.Perform(&image), 1);
      ASSERT_EQ(All(image), run.expected) << "width " << width << " swap " << run.swap << " flip " << run.flip;
    }
  }
}

TEST(Manipulations, FlipOnlyWhenThePageAsksForIt) {
  ImageData image;
  image.SetAttributes(3, 1, 3, GRAY, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
  const Bytes line = {1, 2, 3};
  image.SetRawData(line.data(), 3);
  EXPECT_EQ(IMSideFlip().Perform(&image, 3), 0);
  EXPECT_EQ(All(image), line);
}

// ---- Chain ----

TEST(RawDataHandler, WholeLinesWithAChainEverythingWithout) {
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                       25, 26, 27};  // 1.5 lines of 18 bytes
  for (bool chain : {true, false}) {
    ImageData image;
    image.SetAttributes(6, 2, 18, BGR, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
    image.SetRawData(bytes.data(), static_cast<int>(bytes.size()));
    RawDataHandler handler;
    if (chain) handler.Append(std::make_unique<IMBGRtoRGB>());
    EXPECT_EQ(handler.Perform(&image), 1);
    EXPECT_EQ(image.GetProcessedDataSize(), chain ? 18 : 27);
    EXPECT_EQ(image.GetRawDataSize(), chain ? 9 : 0);
    if (chain) {
      EXPECT_EQ(All(image)[0], 3);
      EXPECT_EQ(All(image)[18], 19);  // the half line is left as it came
      ImageData half;
      half.SetAttributes(6, 2, 18, BGR, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
      half.SetRawData(bytes.data(), 9);
      EXPECT_EQ(handler.Perform(&half), 0);
      EXPECT_EQ(half.GetProcessedDataSize(), 0);
    }
  }
}

TEST(RawDataHandler, SetUpBuildsTheChainInOrder) {
  FlatFileReader config;
  config.SetIntOption("BGRTORGB", 1);
  config.SetIntOption("ADFSIDEFLIP", 1);
  config.SetIntOption("COLORCORRECT", 1);
  RawDataHandler handler;
  handler.SetUp(&config);
  ASSERT_EQ(handler.ChainLength(), 3u);
  EXPECT_NE(dynamic_cast<IMBGRtoRGB*>(handler.Step(0)), nullptr);
  EXPECT_NE(dynamic_cast<IMSideFlip*>(handler.Step(1)), nullptr);
  EXPECT_NE(dynamic_cast<IMColorCorrect*>(handler.Step(2)), nullptr);
  FlatFileReader none;
  handler.SetUp(&none);
  EXPECT_EQ(handler.ChainLength(), 0u);
}

struct ScanBarCase {
  int bar;
  const char* color;
  const char* expected;
};

class ScanBars : public ::testing::TestWithParam<ScanBarCase> {};

TEST_P(ScanBars, DigitBeforeTheExtension) {
  const ScanBarCase& c = GetParam();
  FlatFileReader config;
  config.SetIntOption("SCANBARID", c.bar);
  config.SetStringOption("COLORLUT", c.color);
  config.SetStringOption("GRAYLUT", "/etc/cvdnSCg0.bin");
  EXPECT_EQ(RawDataHandler().CheckForMultipleScanbars(&config), 0);
  EXPECT_STREQ(config.GetStringOption("COLORLUT"), c.expected);
  if (c.bar == 2) { EXPECT_STREQ(config.GetStringOption("GRAYLUT"), "/etc/cvdnSCg2.bin"); }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanBars,
                         ::testing::Values(ScanBarCase{2, "/etc/cvdnSCc0.bin", "/etc/cvdnSCc2.bin"},
                                           ScanBarCase{12, "/etc/cvdnSCc0.bin", "/etc/cvdnSCc1.bin"},
                                           ScanBarCase{0, "/etc/cvdnSCc0.bin", "/etc/cvdnSCc0.bin"},
                                           ScanBarCase{3, "abcd", "abcd"}));

// ---- Colour correction through the stand-in library ----

class ColorCorrect : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* stage = std::getenv("CVN_STAGE_DIR");
    ASSERT_NE(stage, nullptr);
    lib_ = std::string(stage) + "/lib/libscanadjust.so";
    handle_ = dlopen(lib_.c_str(), RTLD_NOW);
    ASSERT_NE(handle_, nullptr) << dlerror();
    get_ = reinterpret_cast<ScanAdjustGetRecordFn>(dlsym(handle_, "ScanAdjustGetRecord"));
    clear_ = reinterpret_cast<ScanAdjustClearRecordFn>(dlsym(handle_, "ScanAdjustClearRecord"));
    ASSERT_TRUE(get_ && clear_);
    clear_();
    colorLut_ = dir_.File("cvdnSCc0.bin");
    grayLut_ = dir_.File("cvdnSCg0.bin");
    Bytes color(768), gray(256);
    for (int i = 0; i < 256; ++i) {
      color[i] = static_cast<unsigned char>(255 - i);             // R inverted
      color[256 + i] = static_cast<unsigned char>(i / 2);         // G halved
      color[512 + i] = static_cast<unsigned char>(i);             // B kept
      gray[i] = static_cast<unsigned char>(std::min(255, i + 10));
    }
    WriteFile(colorLut_, color);
    WriteFile(grayLut_, gray);
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  static void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
  }
  ScanAdjustRecord Record() {
    ScanAdjustRecord r{};
    get_(&r);
    return r;
  }

  cvntest::TempDir dir_{"colorcorrect"};
  std::string lib_, colorLut_, grayLut_;
  void* handle_ = nullptr;
  ScanAdjustGetRecordFn get_ = nullptr;
  ScanAdjustClearRecordFn clear_ = nullptr;
};

TEST_F(ColorCorrect, CorrectsWholeLinesInPlaceWithTheColourTable) {
  EnvSwitches env{{"ENABLE_SL_LOG", "1"}};
  LogCapture capture;
  IMColorCorrect cc(lib_.c_str(), "ScanAdjust", colorLut_.c_str(), grayLut_.c_str());
  ASSERT_TRUE(cc.IsActive());
  ImageData image;
  image.SetAttributes(2, 3, 8, RGB, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
  const Bytes lines = {10, 20, 30, 40, 50, 60, 1, 2, 100, 100, 100, 0, 0, 0, 3, 4};
  image.SetRawData(lines.data(), 16);
  unsigned char* raw = image.GetRawDataPtr();
  EXPECT_EQ(cc.Perform(&image, 16), 1);
  const ScanAdjustRecord r = Record();
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.image, raw);
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.lines, 2);
  EXPECT_EQ(r.stride, 8);
  EXPECT_EQ(r.tripletType, TRIPLET_TYPE_RGB);
  EXPECT_EQ(r.tableSize, 768);
  EXPECT_EQ(All(image), (Bytes{245, 10, 30, 215, 25, 60, 1, 2, 155, 50, 100, 255, 0, 0, 3, 4}));
  EXPECT_TRUE(capture.Contains("Scan Correct successful."));
}

TEST_F(ColorCorrect, GreyUsesTheGreyTableAndErrorsPassTheDataOn) {
  EnvSwitches env{{"ENABLE_SL_LOG", "1"}};
  LogCapture capture;
  IMColorCorrect cc(lib_.c_str(), "ScanAdjust", colorLut_.c_str(), grayLut_.c_str());
  ImageData image;
  image.SetAttributes(2, 1, 2, GRAY, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
  const Bytes line = {0, 250};
  image.SetRawData(line.data(), 2);
  EXPECT_EQ(cc.Perform(&image, 2), 1);
  EXPECT_EQ(Record().tripletType, TRIPLET_TYPE_GRAY);
  EXPECT_EQ(All(image), (Bytes{10, 255}));

  // The stand-in refuses a table too short for colour with 2.
  IMColorCorrect shortTable(lib_.c_str(), "ScanAdjust", grayLut_.c_str(), grayLut_.c_str());
  ImageData colour;
  colour.SetAttributes(1, 1, 3, RGB, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
  const Bytes px = {1, 2, 3};
  colour.SetRawData(px.data(), 3);
  EXPECT_EQ(shortTable.Perform(&colour, 3), 1);
  EXPECT_TRUE(capture.Contains("Scan Correct error = 2."));
  EXPECT_EQ(All(colour), px);
}

TEST_F(ColorCorrect, InertWithoutLibraryFunctionOrTables) {
  const std::string big = dir_.File("big.bin");
  {
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, IMColorCorrect::kMaxTableSize + 1), 0);
    close(fd);
  }
  const std::string relative = "libscanadjust.so";
  struct Case {
    const char *lib, *func, *color, *gray;
  };
  const Case cases[] = {
      {nullptr, "ScanAdjust", colorLut_.c_str(), grayLut_.c_str()},
      {relative.c_str(), "ScanAdjust", colorLut_.c_str(), grayLut_.c_str()},
      {"/nonexistent/libscanadjust.so", "ScanAdjust", colorLut_.c_str(), grayLut_.c_str()},
      {lib_.c_str(), "NoSuchFunction", colorLut_.c_str(), grayLut_.c_str()},
      {lib_.c_str(), "ScanAdjust", "/nonexistent/table.bin", grayLut_.c_str()},
      {lib_.c_str(), "ScanAdjust", colorLut_.c_str(), big.c_str()},
      {lib_.c_str(), "ScanAdjust", colorLut_.c_str(), dir_.path().c_str()},
  };
  EnvSwitches env{{"ENABLE_SL_LOG", "1"}};
  for (const Case& c : cases) {
    LogCapture capture;
    IMColorCorrect cc(c.lib, c.func, c.color, c.gray);
    EXPECT_FALSE(cc.IsActive());
    ImageData image;
    image.SetAttributes(1, 1, 3, RGB, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
    const Bytes px = {1, 2, 3};
    image.SetRawData(px.data(), 3);
    EXPECT_EQ(cc.Perform(&image, 3), 0);
    EXPECT_EQ(All(image), px);
    EXPECT_TRUE(capture.Contains("Scan Correct failed."));
  }
  EXPECT_EQ(Record().calls, 0);
}

// ---- Interleaving ----

struct InterleaveCase {
  const char* name;
  int channels, fullWidth, offsetX, trim, stride;
  Bytes line, expected;
};

class Interleave : public ::testing::TestWithParam<InterleaveCase> {};

TEST_P(Interleave, HalvesBackInOrder) {
  const InterleaveCase& c = GetParam();
  ImageData image;
  image.SetAttributes(c.stride / c.channels, 4, c.stride, c.channels == 1 ? GRAY : RGB, FLIP_OFF,
                      COMPRESSION_OFF_RAW, 0);
  image.SetInterleaveInfo(c.fullWidth, 4, c.offsetX, 0, c.trim);
  DataBuffer scan;
  scan.SetRawData(c.line.data(), static_cast<int>(c.line.size()));
  scan.SetProcessedDataSize(static_cast<int>(c.line.size()));
  EXPECT_EQ(InterleaveHandler().DoInterleave(&scan, &image), 1);
  EXPECT_EQ(All(image), c.expected);
  EXPECT_EQ(scan.GetAllDataSize(), 0);
}

enum : unsigned char { A0 = 10, A1, A2, A3, B0 = 20, B1, B2, B3 };

INSTANTIATE_TEST_SUITE_P(
    Cases, Interleave,
    ::testing::Values(
        InterleaveCase{"grey", 1, 8, 0, 0, 8, {A0, A1, A2, A3, B0, B1, B2, B3}, {A0, B0, A1, B1, A2, B2, A3, B3}},
        InterleaveCase{"trim_and_offset", 1, 8, 1, 1, 4, {A0, A1, A2, A3, B0, B1, B2, B3}, {B1, A2, B2, A3}},
        InterleaveCase{"offset_past_the_line", 1, 8, 6, 0, 4, {A0, A1, A2, A3, B0, B1, B2, B3}, {A3, B3, 0, 0}},
        InterleaveCase{"negative_offset", 1, 8, -5, 0, 2, {A0, A1, A2, A3, B0, B1, B2, B3}, {A0, B0}},
        InterleaveCase{"colour", 3, 4, 0, 0, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                       {1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12}},
        InterleaveCase{"two_lines_odd_width", 1, 5, 0, 0, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                       {1, 3, 2, 4, 0, 6, 8, 7, 9, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Interleave, WaitsForALineOrMovesWhenNotNeeded) {
  ImageData image;
  image.SetAttributes(4, 4, 4, GRAY, FLIP_OFF, COMPRESSION_OFF_RAW, 0);
  DataBuffer scan;
  const Bytes three = {1, 2, 3};
  scan.SetRawData(three.data(), 3);
  scan.SetProcessedDataSize(2);
  EXPECT_EQ(InterleaveHandler().DoInterleave(&scan, &image), 0);
  EXPECT_EQ(All(image), (Bytes{1, 2}));
  EXPECT_EQ(scan.GetAllDataSize(), 1);

  image.SetInterleaveInfo(8, 4, 0, 0, 0);
  scan.SetProcessedDataSize(1);
  EXPECT_EQ(InterleaveHandler().DoInterleave(&scan, &image), -1);
  image.SetInterleaveInfo(0, 4, 0, 0, 0);
  EXPECT_EQ(InterleaveHandler().DoInterleave(&scan, &image), -1);
}

// ---- Decoding handler ----

class Decompress : public ::testing::Test {
 protected:
  void Configure(int width, int lines, int depth, int compression = 1, int tech = 2) {
    config_.SetIntOption("CURRENTDPI", 100);
    config_.SetDoubleOption("CURRENTBRX", (width + 0.5) * 25.4 / 100);
    config_.SetDoubleOption("CURRENTBRY", (lines + 0.5) * 25.4 / 100);
    config_.SetIntOption("COLORDEPTH", depth);
    config_.SetIntOption("COMPRESSION", compression);
    config_.SetIntOption("COMPRESSIONTECH", tech);
    config_.SetIntOption("COMPRESSIONLEVEL", 80);
    ASSERT_EQ(config_.GetIntOption("PIXELS_PER_LINE"), width);
    ASSERT_EQ(config_.GetIntOption("LINES"), lines);
    image_.SetAttributes(&config_, 0);
    ASSERT_EQ(handler_.Initialize(&config_), 1);
  }
  // Decoded lines of a whole stream, taken by a reference decoder.
  Bytes Reference(const Bytes& stream, int width, int depth) {
    CDecompTambel dec(1);
    dec.StartDecomp(width, 0, depth, depth * 8);
    Bytes out(static_cast<size_t>(dec.RaisedWidth(width)) * 32 * 3), all;
    for (size_t at = 0; at < stream.size();) {
      const int size = static_cast<int>(CDecompTambel::GetChunkSize(&stream[at]));
      const int lines = static_cast<int>(CDecompTambel::GetChunkHeight(&stream[at]));
      Bytes chunk(stream.begin() + at, stream.begin() + at + size);
      int conv = 0, gen = 0;
      EXPECT_EQ(dec.Decomp(chunk.data(), size, &conv, out.data(), static_cast<int>(out.size()), &gen),
                CDecomp::DECOMP_LINE_COMPLETED);
      const size_t pitch = static_cast<size_t>(dec.RaisedWidth(width)) * depth;
      for (int y = 0; y < lines; ++y) all.insert(all.end(), out.begin() + y * pitch, out.begin() + y * pitch + width * depth);
      at += static_cast<size_t>(size);
    }
    return all;
  }

  FlatFileReader config_;
  ImageData image_;
  DataBuffer scan_;
  DeCompHandler handler_;
};

TEST_F(Decompress, ChunksArrivingInPiecesBecomeLines) {
  Configure(45, 70, 3);
  ASSERT_TRUE(handler_.HasDecoder());
  const Bytes picture = tambeltest::TestImage(45, 70, 3);
  const Bytes stream = tambeltest::EncodeImage(picture.data(), 45, 70, 3, 80);
  const Bytes expected = Reference(stream, 45, 3);
  Bytes lines;
  // Pieces of 100 bytes: most calls find part of a chunk that must wait.
  for (size_t at = 0; at < stream.size(); at += 100) {
    const int n = static_cast<int>(std::min<size_t>(100, stream.size() - at));
    scan_.SetRawData(stream.data() + at, n);
    const int before = scan_.GetRawDataSize();
    const int r = handler_.Decompress(&scan_, &image_);
    ASSERT_GE(r, 0);
    if (r == 0) { EXPECT_EQ(scan_.GetRawDataSize(), before); }  // untouched while waiting
    if (at % 300 == 0) {
      // Take decoded lines only now and then: they stay in front of the rest.
      Bytes got = Drain(scan_);
      lines.insert(lines.end(), got.begin(), got.end());
    }
  }
  Bytes got = Drain(scan_);
  lines.insert(lines.end(), got.begin(), got.end());
  EXPECT_EQ(scan_.GetAllDataSize(), 0);
  EXPECT_EQ(lines, expected);
}

TEST_F(Decompress, EveryWholeChunkOfOneCallIsDecoded) {
  Configure(16, 64, 1);
  const Bytes picture = tambeltest::TestImage(16, 64, 1);
  const Bytes stream = tambeltest::EncodeImage(picture.data(), 16, 64, 1, 80);
  scan_.SetRawData(stream.data(), static_cast<int>(stream.size()));
  EXPECT_EQ(handler_.Decompress(&scan_, &image_), 1);
  EXPECT_EQ(scan_.GetProcessedDataSize(), 16 * 64);
  EXPECT_EQ(scan_.GetRawDataSize(), 0);
  EXPECT_EQ(handler_.Decompress(&scan_, &image_), 0);  // nothing left
}

struct BadChunkCase {
  const char* name;
  uint32_t size, height, width;
  size_t length;
  int result;
  int rawLeft;  // -1: not checked
};

class DecompressBad : public Decompress, public ::testing::WithParamInterface<BadChunkCase> {};

TEST_P(DecompressBad, EndsThePageOrPassesOver) {
  const BadChunkCase& c = GetParam();
  Configure(16, 64, 1);
  const Bytes chunk = tambeltest::ChunkOfSize(c.size, c.height, c.width, c.length);
  scan_.SetRawData(chunk.data(), static_cast<int>(chunk.size()));
  EXPECT_EQ(handler_.Decompress(&scan_, &image_), c.result);
  if (c.rawLeft >= 0) { EXPECT_EQ(scan_.GetRawDataSize(), c.rawLeft); }
  EXPECT_EQ(scan_.GetProcessedDataSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecompressBad,
    ::testing::Values(BadChunkCase{"size_zero", 0, 8, 16, 16, DeCompHandler::DECOMPRESS_ERROR, -1},
                      BadChunkCase{"size_below_header", 12, 8, 16, 16, DeCompHandler::DECOMPRESS_ERROR, -1},
                      BadChunkCase{"width_zero_consumed", 40, 8, 0, 40, 1, 0},
                      BadChunkCase{"height_above_band", 40, 40, 16, 40, DeCompHandler::DECOMPRESS_ERROR, -1},
                      BadChunkCase{"wider_than_page", 40, 8, 17, 40, DeCompHandler::DECOMPRESS_ERROR, -1},
                      // Larger than the page could ever be: refused at once,
                      // not waited for.
                      BadChunkCase{"size_past_the_page", 0x7FFFFFF0, 8, 16, 16, DeCompHandler::DECOMPRESS_ERROR, -1},
                      BadChunkCase{"damaged_data", 24, 8, 16, 24, DeCompHandler::DECOMPRESS_ERROR, -1},
                      BadChunkCase{"header_not_complete", 40, 8, 16, 10, 0, 10},
                      BadChunkCase{"waiting_chunk", 400, 8, 16, 100, 0, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Decompress, PassThroughWithoutDecoderOrForInterleavedPages) {
  Configure(16, 8, 1, 0);
  EXPECT_FALSE(handler_.HasDecoder());
  const Bytes raw = {1, 2, 3};
  scan_.SetRawData(raw.data(), 3);
  EXPECT_EQ(handler_.Decompress(&scan_, &image_), 1);
  EXPECT_EQ(scan_.GetProcessedDataSize(), 3);

  DeCompHandler tambel;
  config_.SetIntOption("COMPRESSION", 1);
  tambel.Initialize(&config_);
  ASSERT_TRUE(tambel.HasDecoder());
  image_.SetInterleaveInfo(32, 8, 0, 0, 0);
  scan_.SetRawData(raw.data(), 3);
  EXPECT_EQ(tambel.Decompress(&scan_, &image_), 1);
  EXPECT_EQ(scan_.GetProcessedDataSize(), 6);
  // A later page that asks for no compression keeps the decoder.
  config_.SetIntOption("COMPRESSION", 0);
  tambel.Initialize(&config_);
  EXPECT_TRUE(tambel.HasDecoder());
}

// A decoder kept from a Tambel page while the device now reports another
// technique still reads no header it has not got.
TEST_F(Decompress, KeptDecoderWaitsForAWholeHeader) {
  Configure(16, 8, 1);
  config_.SetIntOption("COMPRESSIONTECH", 3);
  ASSERT_EQ(handler_.Initialize(&config_), 1);
  ASSERT_TRUE(handler_.HasDecoder());
  const Bytes few(10, 0x11);
  scan_.SetRawData(few.data(), 10);
  EXPECT_EQ(handler_.Decompress(&scan_, &image_), 0);
  EXPECT_EQ(scan_.GetRawDataSize(), 10);
}

// The whole data path: chunks, decoding, the move into the image, the chain.
TEST_F(Decompress, ThroughTheChainIntoTheImage) {
  config_.SetIntOption("BGRTORGB", 1);
  config_.SetIntOption("FLATBEDSIDEFLIP", 1);
  Configure(21, 40, 3);
  RawDataHandler chain;
  chain.SetUp(&config_);
  const Bytes picture = tambeltest::TestImage(21, 40, 3);
  const Bytes stream = tambeltest::EncodeImage(picture.data(), 21, 40, 3, 90);
  Bytes expected = Reference(stream, 21, 3);
  for (size_t line = 0; line < 40; ++line) {
    unsigned char* l = expected.data() + line * 63;
    for (int x = 0; x < 21; ++x) std::swap(l[3 * x], l[3 * x + 2]);
    for (int x = 0; x < 10; ++x) {
      for (int k = 0; k < 3; ++k) std::swap(l[3 * x + k], l[3 * (20 - x) + k]);
    }
  }
  InterleaveHandler interleaver;
  Bytes out;
  for (size_t at = 0; at < stream.size(); at += 777) {
    scan_.SetRawData(stream.data() + at, static_cast<int>(std::min<size_t>(777, stream.size() - at)));
    ASSERT_GE(handler_.Decompress(&scan_, &image_), 0);
    interleaver.DoInterleave(&scan_, &image_);
    chain.Perform(&image_);
    Bytes got = Drain(image_);
    out.insert(out.end(), got.begin(), got.end());
  }
  EXPECT_EQ(out, expected);
}

}  // namespace
