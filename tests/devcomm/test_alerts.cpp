// Alerts from the printer: the alert view, the events each alert frame
// becomes, listeners, and the fatal answer of processErrorCode while the
// reader builds codes of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "eventmanager.h"
#include "hostdevtest.h"
#include "npaalert.h"

namespace {

using hostdevtest::Rig;
using printersim::Bytes;

// A received frame as the reader hands it out: its own bytes, one reference.
NPA* received(const Bytes& bytes) {
  // The bytes are copied into the heap frame, so it does not depend on the caller's buffer. The
  // one reference belongs to whoever gets the pointer: a test either passes it to
  // EventManager::receive, which drops it, or releases it itself.
  NPA* f = new NPA(static_cast<unsigned int>(bytes.size()));
  std::memcpy(f->getNPAFrame(), bytes.data(), bytes.size());
  return f;
}

// Code and data of one event, comparable as a pair so that whole vectors can be checked with
// EXPECT_EQ.
struct Event {
  unsigned code;
  int data;
  bool operator==(const Event& o) const { return code == o.code && data == o.data; }
};
// gtest uses this to print mismatches. The stream keeps std::hex until told otherwise, so std::dec
// is needed before the data, or level 40 would print as 28.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << std::hex << "0x" << e.code << std::dec << "/" << e.data;
}

// Keeps just the two numbers of each event and holds no reference to the event object or its
// frame.
struct Recorder : EventListener {
  void receive(HDCEvent e) override { events.push_back({e.getEventCode(), e.getEventData()}); }
  std::vector<Event> events;
};

// A device-status alert of `type` whose frame ends after `size` bytes.
Bytes dsAlertCut(uint8_t category, uint8_t code, unsigned type, size_t size) {
  // The builder gives a full frame, which is then cut and its length field rewritten to match, so
  // the frame is short but consistent. The length counts the bytes after the first three: size 22
  // gives 19. One byte is written, so size must lie between 3 and 258.
  Bytes f = printersim::dsAlertFrame(category, code, type);
  f.resize(size);
  f[1] = 0;
  f[2] = static_cast<uint8_t>(size - 3);
  return f;
}

// A page-eject alert whose triplets are these bytes, `count` announced.
Bytes pageEject(uint16_t count, const Bytes& triplets) {
  Bytes f = printersim::dsAlertFrame(0x40, 0x15, 2);
  // The count is big-endian at offsets 15 and 16 and is taken as given, so a case can announce
  // more triplets than it appends.
  f[15] = static_cast<uint8_t>(count >> 8);
  f[16] = static_cast<uint8_t>(count);
  f.insert(f.end(), triplets.begin(), triplets.end());
  // The length can be set only after the triplets are in, since it covers them. Both bytes are
  // written here.
  f[1] = static_cast<uint8_t>((f.size() - 3) >> 8);
  f[2] = static_cast<uint8_t>(f.size() - 3);
  return f;
}

TEST(EventManager, AlertFramesBecomeEvents) {
  struct Case {
    const char* name;
    Bytes frame;
    std::vector<Event> events;
  };
  const std::vector<Event> none;
  // A triplet is a two-byte identifier, a size byte and the value. In the dot-count case 0x0400
  // holds 0x00FA = 250 and 0x0414 holds 0x03E8 = 1000, so black is 100 - 250 * 100 / 1000 = 75. In
  // the case announcing eight, 0x0427 gives 42, and 0x0428 claims five bytes that are not there,
  // so cyan stays at 255.
  const Case cases[] = {
      {"power-on reset", printersim::porAlertFrame(), {{POR_ALERT, 0}}},
      {"page eject with the printer's levels",
       printersim::pageEjectAlertFrame(10, 20, 30, 40),
       {{ALERT_PAGE_EJECT, 0}, {ALERT_BLACK_STATUS, 10}, {ALERT_CYAN_STATUS, 20}, {ALERT_MAGENTA_STATUS, 30},
        {ALERT_YELLOW_STATUS, 40}}},
      {"page eject levels taken as reported", printersim::pageEjectAlertFrame(150, 0, 255, 100),
       {{ALERT_PAGE_EJECT, 0}, {ALERT_BLACK_STATUS, 150}, {ALERT_CYAN_STATUS, 0}, {ALERT_MAGENTA_STATUS, 255},
        {ALERT_YELLOW_STATUS, 100}}},
      {"page eject with dot count and capacity: computed, missing ones 255",
       pageEject(2, {0x04, 0x00, 0x02, 0x00, 0xFA, 0x04, 0x14, 0x02, 0x03, 0xE8}),
       {{ALERT_PAGE_EJECT, 0}, {ALERT_BLACK_STATUS, 75}, {ALERT_CYAN_STATUS, 255}, {ALERT_MAGENTA_STATUS, 255},
        {ALERT_YELLOW_STATUS, 255}}},
      {"page eject announcing more triplets than it holds",
       pageEject(8, {0x04, 0x27, 0x01, 0x2A, 0x04, 0x28, 0x05}),
       {{ALERT_PAGE_EJECT, 0}, {ALERT_BLACK_STATUS, 42}, {ALERT_CYAN_STATUS, 255}, {ALERT_MAGENTA_STATUS, 255},
        {ALERT_YELLOW_STATUS, 255}}},
      {"page-eject bytes but the frame ends at offset 25: no ink events", printersim::dsAlertFrame(0x40, 0x15, 2),
       {{ALERT_PAGE_EJECT, 0}}},
      {"page-eject bytes under type 1: category from offset 22",
       [] {
         // The type at offset 14 decides where the category is read. Under type 1 the bytes 93 15
         // at offsets 22 and 23 give the error code, while the page-eject bytes stay in place and
         // still bring the four ink events.
         Bytes f = printersim::pageEjectAlertFrame(1, 2, 3, 4);
         f[14] = 1;
         f[22] = 0x93;
         f[23] = 0x15;
         return f;
       }(),
       {{ERROR_PAGE_EJECT, 0}, {ALERT_BLACK_STATUS, 1}, {ALERT_CYAN_STATUS, 2}, {ALERT_MAGENTA_STATUS, 3},
        {ALERT_YELLOW_STATUS, 4}}},
      {"type 1: cancel print job", printersim::dsAlertFrame(0x80, 0x05, 1), {{ALERT_CANCEL_PRINTJOB, 0}}},
      {"type 1: error start", printersim::dsAlertFrame(0x11, 0x00, 1), {{ERROR_START, 0}}},
      {"type 2: tricolour ink", printersim::dsAlertFrame(0x51, 0x05, 2), {{ALERT_TRICOLOR_STATUS, 0}}},
      {"type 3: no category", dsAlertCut(0x80, 0x05, 3, 26), {{CLEAR_ALERT, 0}}},
      {"too short for its type", dsAlertCut(0x80, 0x05, 1, 17), {{CLEAR_ALERT, 0}}},
      {"type 1 ending before its category", dsAlertCut(0x80, 0x05, 1, 22), {{CLEAR_ALERT, 0}}},
      {"clear alert", printersim::frameOf({0x40, 0xF0, 0x73, 0x01, 0x01, 0x10, 0x01, 0x10, 0x00, 0x0B, 0x00, 0x01,
                                           0x00, 0x11, 0x01, 0x00, 0x00, 0x12, 0x02, 0x00, 0x00}),
       {{CLEAR_ALERT, 0}}},
      {"the cancel acknowledge reads as a device-status alert", printersim::cancelAckFrame(), {{CLEAR_ALERT, 0}}},
      {"busy", printersim::busyAlertFrame(), {{ALERT_BUSY, 0}}},
      {"acknowledgement", printersim::frameOf({0x10, 0x01, 0x03, 0x00, 0x00, 0x01}), none},
      {"command reply", printersim::frameOf({0x40, 0x04, 0x01, 0x00, 0x2A}), none},
      {"alert bytes in a frame of length 4", printersim::frameOf({0x40, 0xFF, 0x01, 0x00}), none},
      {"alert bytes cut before offset 6", {0xA5, 0x00, 0x05, 0x40, 0xFF, 0x01}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventManager m;
    Recorder r;
    m.attachListener(&r);
    NPA* f = received(c.frame);
    // The count goes to two here and back to one in receive, which keeps the frame alive for the
    // getRefCount check. The release below gives up the last reference.
    f->clone();  // a second holder: the manager drops only its own reference
    m.receive(f);
    EXPECT_EQ(f->getRefCount(), 1);
    f->release();
    EXPECT_EQ(r.events, c.events);
  }
  // A null frame must be accepted quietly, here with no listener attached.
  EventManager m;
  m.receive(nullptr);
}

TEST(EventManager, TwoListenersGetEveryEventInAttachOrder) {
  // Both listeners write into one shared log, which makes the order between them visible; separate
  // logs would show only the order within each.
  struct Tagged : EventListener {
    Tagged(std::vector<std::pair<int, unsigned>>& log, int id) : log(log), id(id) {}
    void receive(HDCEvent e) override { log.push_back({id, e.getEventCode()}); }
    std::vector<std::pair<int, unsigned>>& log;
    int id;
  };
  std::vector<std::pair<int, unsigned>> log;
  Tagged a(log, 1), b(log, 2);
  EventManager m;
  m.attachListener(&a);
  m.attachListener(&b);
  m.receive(received(printersim::pageEjectAlertFrame(1, 2, 3, 4)));
  // A page eject makes five events, one for the eject and four for the inks, and two listeners
  // double that to ten. The assertion also guards the log[i + 1] reads below.
  ASSERT_EQ(log.size(), 10u);
  // Each event goes to both listeners before the next one starts, so the log holds pairs: even
  // entries from the first listener, odd ones from the second, with equal codes.
  for (size_t i = 0; i < log.size(); i += 2) {
    EXPECT_EQ(log[i].first, 1);
    EXPECT_EQ(log[i + 1].first, 2);
    EXPECT_EQ(log[i].second, log[i + 1].second);
  }
}

TEST(EventManager, BusySeverityMapping) {
  // Zero maps to 0xE; the smallest and largest nonzero bytes both map to 0.
  EXPECT_EQ(EventManager::getPrinterBusyBYTE(0x00), 0xE);
  EXPECT_EQ(EventManager::getPrinterBusyBYTE(0x01), 0x0);
  EXPECT_EQ(EventManager::getPrinterBusyBYTE(0xFF), 0x0);
}

// processErrorCode answers the fatal mark of its own code while the reader
// thread builds fatal and plain codes of its own.
TEST(EventManager, ProcessErrorCodeRacingTheReader) {
  struct Quiet : EventListener {
    void receive(HDCEvent) override {}
  } quiet;
  hostdevtest::TestHDC device(nullptr);
  device.attachEventListener(&quiet);
  const Bytes fatal = printersim::dsAlertFrame(0x90, 0x0B, 1);
  const Bytes plain = printersim::dsAlertFrame(0x80, 0x05, 1);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // Each round needs a new frame because receive drops the reference it is given. Even rounds
    // send the plain alert and odd rounds the fatal one, so the reader's latest code keeps
    // switching under the calls below.
    for (int i = 0; !done; ++i) device.mEventManager->receive(received(i % 2 ? fatal : plain));
  });
  unsigned char fatalCode[2] = {0x90, 0x05}, plainCode[2] = {0x80, 0x05};
  // Mismatches from both kinds of call are added up and checked once after the join: 20000 rounds
  // make 40000 answers, and a single wrong one fails the test.
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    wrong += device.processErrorCode(plainCode) != 0;
    wrong += device.processErrorCode(fatalCode) != 1;
  }
  // The reader loops until it sees this flag, so it must be set before the join, which would
  // otherwise wait forever.
  done = true;
  reader.join();
  EXPECT_EQ(wrong, 0);
}

TEST(NPAAlert, ViewsAndGetters) {
  const Bytes ds = printersim::dsAlertFrame(0x40, 0x15, 2);
  NPA* f = received(ds);
  {
    // The inner block ends the view before the frame is released below.
    NPAAlert a(f);
    EXPECT_TRUE(a.isDSAlert());
    EXPECT_FALSE(a.isPORalert());
    EXPECT_FALSE(a.isBusyAlert());
    EXPECT_FALSE(a.isPageEjectAlert());  // ends before offset 26
    EXPECT_EQ(a.getAlertType(), 2);
    EXPECT_EQ(a.getAlertCategory(), 0x40);
    EXPECT_EQ(a.getAlertIdentifier(), 0x15);
    // The code joins the two bytes, category first: 0x40 * 256 + 0x15 = 0x4015.
    EXPECT_EQ(a.getAlertCode(), 0x4015);
  }
  f->release();
  // A view over no frame answers false to each kind of alert and zero for type and code.
  NPAAlert empty(nullptr);
  EXPECT_FALSE(empty.isDSAlert() || empty.isPORalert() || empty.isBusyAlert() || empty.isPageEjectAlert());
  EXPECT_EQ(empty.getAlertType(), 0);
  EXPECT_EQ(empty.getAlertCode(), 0);
}

// Alerts the printer sends on its own reach the listener through the reader.
TEST(EventManager, PrinterAlertsReachTheListener) {
  Rig rig("on start\n  alert por ; alert eject 55 66 77 88 ; alert ds 90 0B 1 ; alert busy\n");
  ASSERT_TRUE(rig.ok) << rig.error;
  ASSERT_EQ(rig.device->open(), HDC_SUCCESS);
  // Eight events come from four alerts: one for the reset, five for the eject, one for the device
  // status and one for busy. The events arrive on the reader's side, so the lists may be compared
  // only after this wait.
  ASSERT_TRUE(rig.events.waitFor(8, 5000));
  EXPECT_EQ(rig.events.codes(), (std::vector<unsigned>{POR_ALERT, ALERT_PAGE_EJECT, ALERT_BLACK_STATUS,
                                                       ALERT_CYAN_STATUS, ALERT_MAGENTA_STATUS, ALERT_YELLOW_STATUS,
                                                       0x2F900B, ALERT_BUSY}));
  EXPECT_EQ(rig.events.data(), (std::vector<int>{0, 0, 55, 66, 77, 88, 0, 0}));
  EXPECT_TRUE(rig.device->mEventManager->isFatal() == false);  // the busy code was built last
}

}  // namespace
