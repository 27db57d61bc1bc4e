// 50 MB through the spool in random write sizes while the device asks for
// random blocks again or refuses them: everything arrives, once, in order.
// Also built with ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>

#include "scripteddevice.h"
#include "spool/spool.h"
#include "spoolsource.h"

namespace {

TEST(SpoolStress, FiftyMegabytesWithRandomRequeriesAndFailuresArriveWhole) {
  scripted::Device device;
  std::mt19937 deviceRandom(77);
  device.setPrintDataHandler([&](const unsigned char*, int) {
    const unsigned roll = deviceRandom() % 100;
    if (roll < 3) return HDC_REQUERY;
    if (roll < 4) return HDC_FAILED;
    if (roll < 5) return HDC_BUSY;
    if (roll < 6) return HDC_WAITEXCEEDED;
    return HDC_SUCCESS;
  });
  const std::vector<unsigned char> data = spooltest::Source(50 * 1000 * 1000, 50);
  Spool spool(&device, SpoolTimes{std::chrono::milliseconds(1), std::chrono::milliseconds(30000)});
  ASSERT_EQ(0, spool.start());
  std::mt19937 random(5);
  for (size_t at = 0; at < data.size();) {
    // Mostly command-sized writes, now and then one longer than the ring.
    const size_t want = random() % 50 == 0 ? 600000 : 1 + random() % 40000;
    const size_t n = std::min(want, data.size() - at);
    ASSERT_EQ(Spool::WRITTEN, spool.sendPrintData(const_cast<unsigned char*>(data.data() + at), static_cast<int>(n)));
    at += n;
  }
  spool.flush();
  spool.join();
  EXPECT_FALSE(spool.failed());
  EXPECT_TRUE(device.received() == data);
  EXPECT_GT(device.sends(), device.blocks().size());
}

}  // namespace
