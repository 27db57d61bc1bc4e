// The libdevproto stand-in as the print filter loads it: by path from the
// staging tree, lazy binding, global symbols.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "devcomm/devproto.h"
#include "standin.h"

namespace {

class Devproto : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share one handle, which stays open. With CVN_STAGE_DIR
  // unset the path is relative to the working directory.
  static void SetUpTestSuite() {
    const char* stage = getenv("CVN_STAGE_DIR");
    std::string path = std::string(stage ? stage : ".") + "/lib/libdevproto.so";
    handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  }
  // A failed load leaves the handle null and stops each test here. Without this, glibc's dlsym
  // would take null as RTLD_DEFAULT and search the global scope instead.
  void SetUp() override { ASSERT_NE(handle, nullptr) << dlerror(); }
  template <typename F>
  static F fn(const char* name) {
    // Null when the library has no such symbol, so check before calling. Nothing verifies that F
    // matches the real signature.
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  static void* handle;
};
void* Devproto::handle = nullptr;

using Builder = unsigned char* (*)();

// Big-endian 16-bit count of the bytes after the first three: 0x01 0x2C gives 300, for a frame of
// 303 bytes. Needs at least three readable bytes.
unsigned lengthField(const unsigned char* f) { return (f[1] << 8) | f[2]; }

TEST_F(Devproto, RequestFramesHoldEveryOffsetWrittenIntoThem) {
  struct Case {
    const char* name;
    // Zero-based, so the frame must be at least one byte longer: offset 38 needs 39 bytes, a
    // length field of 36 or more.
    unsigned lastOffsetWritten;  // 0: none
  };
  const Case cases[] = {
      {"npalib_createDataLoopBack", 0},       {"npalib_createFWversion", 0},
      {"npalib_createStartJob", 0},           {"npalib_createSerialNumber", 0},
      {"npalib_createQueryAll", 0},           {"npalib_createClearPaperOut", 0},
      {"npalib_createPowerOn", 7},            {"npalib_createLockUnlock", 7},
      {"npalib_createExtendedLock", 15},      {"npalib_createSetupJobParameters", 11},
      {"npalib_createRegisterForAlerts", 8},  {"npalib_createEndJob", 8},
      {"npalib_createQueryJobsCompleted", 9}, {"npalib_createQueryPaperStatus", 9},
      {"npalib_createCocoData", 9},           {"npalib_createPageCount", 12},
      {"npalib_createHostNameListSet", 38},
  };
  // Bytes 4 and 5 of a frame, mapped to the first builder that returned them.
  std::map<std::pair<int, int>, std::string> pairs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto build = fn<Builder>(c.name);
    ASSERT_NE(build, nullptr);
    unsigned char* f = build();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[0], 0xA5);
    const unsigned total = lengthField(f) + 3;
    // Six bytes is the least that holds the pair at offsets 4 and 5 read below.
    EXPECT_GE(total, 6u);
    EXPECT_LT(c.lastOffsetWritten, total);
    // The usable size can exceed the requested one, so this catches a block clearly too small, not
    // every short request.
    EXPECT_GE(malloc_usable_size(f), total);
    // Lock and unlock share a pair and differ in the echoed data byte 1.
    auto key = std::make_pair(f[4], f[5]);
    std::string name = c.name;
    if (name != "npalib_createLockUnlock" && name != "npalib_createExtendedLock") {
      // On a duplicate, emplace keeps the earlier entry, so the message names the builder that had
      // the pair first.
      EXPECT_TRUE(pairs.emplace(key, name).second) << "same command as " << pairs[key];
    }
    if (name == "npalib_createQueryJobsCompleted") {
      EXPECT_EQ(f[4], 0x05);
      EXPECT_EQ(f[5], 0x02);
      EXPECT_GE(lengthField(f), 7u);
    }
    if (name == "npalib_createQueryPaperStatus") {
      EXPECT_GT(lengthField(f), 4u);
    }
    fn<void (*)(void*)>("npalib_free")(f);
  }
  unsigned char* lock = fn<Builder>("npalib_createExtendedLock")();
  unsigned char* unlock = fn<Builder>("npalib_createLockUnlock")();
  EXPECT_EQ(lock[7], 3);
  EXPECT_EQ(unlock[7], 2);
  npalib_free(lock);
  npalib_free(unlock);
}

TEST_F(Devproto, AddHostFrameHasRoomForTheLongestName) {
  unsigned char* f = npalib_createHBN3AddHost();
  ASSERT_NE(f, nullptr);
  // This frame opens with four letters instead of 0xA5, so lengthField is not applied and the room
  // is checked against a constant.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f), 4), "HBN3");
  EXPECT_GE(malloc_usable_size(f), static_cast<size_t>(kStandinAddHostSize));
  npalib_free(f);
}

TEST_F(Devproto, PrintDataTemplateAndAllocation) {
  unsigned char* f = npalib_createNPAPrintData(32768);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], 0xA5);
  EXPECT_EQ(f[3], 0x10);
  EXPECT_EQ(f[4], 0x01);
  EXPECT_EQ(f[5], 0x03);
  EXPECT_GE(malloc_usable_size(f), 32768u);
  npalib_free(f);
  // A size of 3 is refused with null, which leaves nothing to free.
  EXPECT_EQ(npalib_createNPAPrintData(3), nullptr);

  // Storage from npalib_allocate goes back with the C library's free.
  void* p = npalib_allocate(100);
  ASSERT_NE(p, nullptr);
  std::free(p);
}

TEST_F(Devproto, MaintenanceBlocksComeWithTheirLength) {
  using Block = unsigned char* (*)(int*);
  for (const char* name : {"npalib_createAlignmentData", "npalib_createCleanNozzleData", "npalib_createDeepCleanData",
                           "npalib_createFWTestPageData", "npalib_createCharacterSupportGetData"}) {
    SCOPED_TRACE(name);
    auto build = fn<Block>(name);
    ASSERT_NE(build, nullptr);
    // Starts at zero so that a builder that never stores a length fails the check below.
    int length = 0;
    unsigned char* b = build(&length);
    ASSERT_NE(b, nullptr);
    EXPECT_GT(length, 0);
    // A negative length would turn into a huge size_t here and fail as well.
    EXPECT_GE(malloc_usable_size(b), static_cast<size_t>(length));
    EXPECT_EQ(b[0], 0x1B);
    npalib_free(b);
  }
}

}  // namespace
