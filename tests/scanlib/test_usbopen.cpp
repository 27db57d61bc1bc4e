// The open sequence both USB transports share, step by step against the
// simulated bus: what it calls, where it stops, and that it leaves closing
// to its caller.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "scanlib/clogger.h"
#include "scanlib/usbapi.h"
#include "scannersim/script.h"
#include "scannersim/usbsim.h"

namespace {

using Calls = std::vector<std::string>;

// Each row builds a fresh bus, opens once and compares the returned step, the libusb calls and the
// fields of the link. The row's usb line decides where the sequence ends: with claim=-16,0 the
// first claim answers -16 and the second 0, so the list reads claim, detach, claim; with -16,-16
// the second refusal ends in kClaimFailed.
TEST(UsbOpen, StopsAtTheFirstFailingStep) {
  struct Case {
    const char* script;  // after "bus 001"
    const char* dev;
    UsbOpenStep step;
    // Carries the libusb result of a refused claim (-5) or a failed detach (-61). The other rows
    // expect 0, even the one whose second claim returned -16, so a caller has to go by the step.
    int code;
    // A setconfig result of -5 is still followed by the claim, while -1 ends the sequence there.
    Calls calls;      // every libusb call after the bus scan
    const char* log;  // a line the step logs, or null
  } cases[] = {
      {"usb claim=0", "004", UsbOpenStep::kClaimed, 0, {"open 001/004", "setconfig 1 = 0", "claim 1 = 0"}, nullptr},
      {"usb claim=-16,0", "004", UsbOpenStep::kClaimed, 0,
       {"open 001/004", "setconfig 1 = 0", "claim 1 = -16", "detach 1 = 0", "claim 1 = 0"},
       " -> usb interface claimed"},
      {"usb setconfig=5", "004", UsbOpenStep::kClaimed, 0, {"open 001/004", "setconfig 1 = -5", "claim 1 = 0"},
       nullptr},
      {"usb claim=-16,0", "009", UsbOpenStep::kNoDevice, 0, {},
       " -> unable to open selected device, device maybe                     detached"},
      {"usb open=fail", "004", UsbOpenStep::kOpenFailed, 0, {"open 001/004 = fail"}, " -> device open failed"},
      {"usb setconfig=eperm", "004", UsbOpenStep::kNoPermission, 0, {"open 001/004", "setconfig 1 = -1"}, nullptr},
      {"usb claim=-5", "004", UsbOpenStep::kClaimRefused, -5, {"open 001/004", "setconfig 1 = 0", "claim 1 = -5"},
       nullptr},
      {"usb claim=-16 detach=-61", "004", UsbOpenStep::kDetachFailed, -61,
       {"open 001/004", "setconfig 1 = 0", "claim 1 = -16", "detach 1 = -61"}, nullptr},
      {"usb claim=-16,-16", "004", UsbOpenStep::kClaimFailed, 0,
       {"open 001/004", "setconfig 1 = 0", "claim 1 = -16", "detach 1 = 0", "claim 1 = -16"}, nullptr},
  };
  EnvSwitches on({{"ENABLE_SL_LOG", "1"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + std::string(" on ") + c.dev);
    std::vector<scannersim::BusSpec> busses;
    std::string error;
    // Two interfaces make the choice visible: the expected link holds number 1 with endpoints 0x83
    // and 0x04, from the class 0xff interface, not those of the class 7 one before it. Device 009
    // is not on this bus, which gives the kNoDevice row its empty call list.
    ASSERT_TRUE(scannersim::ParseScript(std::string("bus 001\n"
                                                    "device 004 class=0 vid=0x1234\n"
                                                    "interface class=7 endpoints=0x81,0x02\n"
                                                    "interface class=0xff endpoints=0x83,0x04\n") +
                                            c.script + "\n",
                                        busses, error))
        << error;
    scannersim::SimUsb usb(busses);
    struct usb_bus* bus = usb.scanBusses();
    LogCapture log;
    CLogger logger;
    UsbLink link;
    const UsbOpening o = OpenUsbDevice(usb, bus, "001", c.dev, link, logger);

    EXPECT_EQ(o.step, c.step);
    EXPECT_EQ(o.code, c.code);
    Calls calls = usb.Calls();
    // scanBusses has been recorded by now, so there is a first entry to erase.
    calls.erase(calls.begin());  // the scan
    EXPECT_EQ(calls, c.calls);
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << c.log;
    }
    // Found means the device is kept, opened or not; opened means the
    // handle stays open for the caller, whatever failed after.
    const bool found = c.step != UsbOpenStep::kNoDevice;
    const bool opened = found && c.step != UsbOpenStep::kOpenFailed;
    EXPECT_EQ(link.usbDev != nullptr, found);
    EXPECT_EQ(link.iVid, found ? 0x1234 : -1);
    EXPECT_EQ(link.usbHandle != nullptr, opened);
    EXPECT_EQ(link.iOpen, opened ? 1 : -1);
    EXPECT_EQ(usb.OpenHandles(), opened ? 1 : 0);
    // Without an open device this is 0, not the -1 of the neighbouring fields, so it cannot tell
    // by itself whether an interface was chosen. Interface and endpoints are expected even where
    // setconfig or the claim failed.
    EXPECT_EQ(link.iIfaceNum, opened ? 1 : 0);
    EXPECT_EQ(link.iEndPointIn, opened ? 0x83 : -1);
    EXPECT_EQ(link.iEndPointOut, opened ? 0x04 : -1);
    EXPECT_EQ(link.bClaimed, c.step == UsbOpenStep::kClaimed);
    // The test is the caller here, so it closes the handle, after OpenHandles has been checked.
    if (link.usbHandle) usb.close(link.usbHandle);
  }
}

// Without a configuration descriptor the device opens with nothing to
// choose, set or claim.
TEST(UsbOpen, DeviceWithoutConfiguration) {
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  // The script has no bus line, yet the device is found on bus 001.
  ASSERT_TRUE(scannersim::ParseScript("device 004 class=0 noconfig\n", busses, error)) << error;
  scannersim::SimUsb usb(busses);
  struct usb_bus* bus = usb.scanBusses();
  CLogger logger;
  UsbLink link;
  EXPECT_EQ(OpenUsbDevice(usb, bus, "001", "004", link, logger).step, UsbOpenStep::kNoConfiguration);
  // Stops the test on a null handle, which must not reach the close at the end.
  ASSERT_NE(link.usbHandle, nullptr);
  EXPECT_EQ(link.iOpen, 1);
  EXPECT_FALSE(link.bClaimed);
  EXPECT_EQ(link.iEndPointIn, -1);
  EXPECT_EQ(link.iEndPointOut, -1);
  EXPECT_EQ(usb.Calls(), (Calls{"scan", "open 001/004"}));
  usb.close(link.usbHandle);
}

}  // namespace
