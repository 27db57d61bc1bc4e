// usbscan: takes a simulated scanner through the USB transport as the SANE
// backend will: listing, open, properties, lock, start and reading. Prints
// the listing, the property record and every command the scanner got in
// hex, and writes the page as a PPM (PGM for grey).
//
//   usbscan SCRIPT [--device NAME] [--dpi N] [--out FILE]
//
// SCRIPT describes the device tree and the scanner (testing/scannersim).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scanlib/configreader.h"
#include "scanlib/cresponse.h"
#include "scanlib/icommand.h"
#include "scanlib/iocomm.h"
#include "scanlib/saneconfreader.h"
#include "scannersim/script.h"
#include "scantool.h"

namespace {

struct Args {
  std::string script, device, out = "usbscan.ppm";
  int dpi = 300;
};

// An option without its value fails the hasValue tests and, since it starts with --, also the
// script branch, so it ends in the refusal. A second script name is refused too.
bool ParseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--device" && hasValue) {
      a.device = argv[++i];
    } else if (arg == "--out" && hasValue) {
      a.out = argv[++i];
    } else if (arg == "--dpi" && hasValue) {
      // atoi gives 0 for text that is no number, and the range test at the end then refuses it.
      a.dpi = std::atoi(argv[++i]);
    } else if (a.script.empty() && arg.rfind("--", 0) != 0) {
      a.script = arg;
    } else {
      return false;
    }
  }
  return !a.script.empty() && a.dpi > 0 && a.dpi < 65536;
}

void PrintHex(const char* label, const std::vector<uint8_t>& bytes) {
  std::printf("%-12s", label);
  for (uint8_t b : bytes) std::printf(" %02X", b);
  std::printf("\n");
}

void PrintProperties(CProps& p) {
  std::printf("properties: version %d.%d, code set %d, compression %d, alignment colour %d grey %d, %d sources\n",
              p.getMajor(), p.getMinor(), p.getCodeset(), p.getCompression(), p.getAlignmentClr(),
              p.getAlignmentGry(), p.getNumOfSources());
  for (int s = 0; s < p.getSourceCount(); ++s) {
    CSources* src = p.getSource(s);
    // The getters answer through pointers; starting from 0 keeps the output defined should one
    // leave its value alone.
    int offset = 0, width = 0, height = 0;
    src->getOrgOffset(&offset);
    src->getWidth(&width);
    src->getHeight(&height);
    std::printf("  source %d: type %d, bar %d, offset %d, %d x %d, resolutions:", s, src->getType(),
                src->getBarId(), offset, width, height);
    for (int r = 0; r < src->getResCount(); ++r) {
      int hor = 0, ver = 0;
      src->getScanRes(r)->getHorRes(&hor);
      src->getScanRes(r)->getVerRes(&ver);
      std::printf(" %dx%d/%d", hor, ver, src->getScanRes(r)->getColorDepth());
    }
    std::printf("\n");
  }
}

// Every supported model of the script, as a SANE configuration would list it.
void AddModels(const std::vector<scannersim::BusSpec>& busses, SaneConfReader& conf) {
  for (const auto& b : busses) {
    for (const auto& d : b.devices) {
      // Devices without a scanner stay out, so the listing has to pick the scanners out of a tree
      // that may also hold other devices.
      if (d.hasScanner) conf.Add(d.vid, d.pid, "model.cfg", d.product.c_str());
    }
  }
}

// A failing getScanners gives an empty list, which main treats like a script without scanners. The
// array and the strings in it belong to the caller; each name is copied before it is freed, and
// the array goes last.
std::vector<std::string> List(IOComm& io, SaneConfReader& conf) {
  char** names = nullptr;
  int count = 0;
  std::vector<std::string> out;
  if (io.getScanners(&names, &count, &conf) != 0) return out;
  for (int i = 0; i < count; ++i) {
    out.push_back(names[i]);
    std::free(names[i]);
  }
  std::free(names);
  return out;
}

// The received page through the development tools' data path into a PPM.
bool WritePage(const std::vector<uint8_t>& data, const scannersim::PageSpec& page, ImageData& image,
               const std::string& out, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/usbscan.XXXXXX";
  // mkstemp replaces the X characters in place, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    error = "cannot make a temporary file";
    return false;
  }
  // A short write counts as a failure, since the decoder would then get a cut page.
  const bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  close(fd);
  // Size, channels and compression come from the script's page, the interleave values from what
  // the transport stored in image during reading, so this has to run after the read loop.
  scantool::Options o;
  o.width = page.width;
  o.height = page.height;
  o.channels = page.channels;
  o.compressed = page.format == scannersim::PageFormat::Tambel;
  o.interleave = image.GetInterleave() != 0;
  o.fullWidth = image.GetInterleaveWidth();
  o.offsetX = image.GetInterleaveOffsetX();
  o.trim = image.GetInterleaveTrim();
  FILE* f = std::fopen(out.c_str(), "wb");
  FlatFileReader config;
  const bool ok = written && f && scantool::Run(config, o, path.data(), f, error);
  if (f) std::fclose(f);
  unlink(path.data());
  // Set last: when the write failed, scantool::Run was skipped and left no message of its own.
  if (!written) error = "cannot write the temporary file";
  return ok;
}

int Fail(const char* what, int result) {
  std::fprintf(stderr, "usbscan: %s (%d)\n", what, result);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    std::fprintf(stderr, "usage: usbscan SCRIPT [--device NAME] [--dpi N] [--out FILE]\n");
    return 2;
  }
  std::vector<scannersim::BusSpec> busses;
  std::string error;
  if (!scannersim::LoadScript(args.script, busses, error)) {
    std::fprintf(stderr, "usbscan: %s\n", error.c_str());
    return 2;
  }
  scannersim::SimUsb usb(busses);
  IOComm io(usb);
  SaneConfReader conf;
  AddModels(busses, conf);
  const std::vector<std::string> names = List(io, conf);
  for (const std::string& n : names) std::printf("scanner: %s\n", n.c_str());
  if (args.device.empty() && names.empty()) return Fail("no scanner in the script", 0);
  if (args.device.empty()) args.device = names.front();
  io.setDevice(args.device.data());
  int result = io.openDevice();
  if (result != 0) return Fail("open failed", result);
  std::printf("opened %s: interface %d, endpoints in 0x%02x out 0x%02x\n", args.device.c_str(),
              io.getInterfaceNumber(), io.getEndPointIn(), io.getEndPointOut());
  scannersim::SimScanner* scanner = usb.Scanner(io.getBus(), io.getDev());
  // The lookup uses the bus and device numbers of the opened scanner. The test on pages guards
  // front() below; just the first page of the script is requested and written.
  if (!scanner || scanner->Spec().pages.empty()) return Fail("the device has no scanner with a page", 0);
  const scannersim::ScannerSpec& spec = scanner->Spec();
  const scannersim::PageSpec& page = spec.pages.front();

  FlatFileReader config;
  config.SetIntOption("COLORDEPTH", page.channels == 3 ? 3 : 1);
  config.SetIntOption("COMPRESSION", page.format == scannersim::PageFormat::Tambel ? 1 : 0);
  config.SetIntOption("COMPRESSIONLEVEL", page.quality);
  config.SetIntOption("CURRENTDPI", args.dpi);
  config.SetIntOption("PIXELS_PER_LINE", page.width);
  config.SetIntOption("LINES", page.height);
  config.SetIntOption("SCAN_SOURCE", 1);
  // The command set is chosen by the scanner's version. cmd keeps ownership and io gets a bare
  // pointer, so cmd must stay alive until the unlock command has been sent.
  std::unique_ptr<ICommand> cmd(ICommand::createCmdInstance(spec.version));
  cmd->setConfigReader(&config);
  cmd->setNpa(spec.npa ? 1 : 0);
  io.setCommand(cmd.get());

  CResponse reply;
  // writeCommand answers the command's own id on success, so any other value is a failure. Version
  // 402 alone is woken first; then the order is properties, lock, start.
  if (spec.version == 402 && (result = io.writeCommand(SCAN_CMD_WAKE, &reply)) != SCAN_CMD_WAKE) {
    return Fail("wake failed", result);
  }
  if ((result = io.writeCommand(SCAN_CMD_GET_PROPERTIES, &reply)) != SCAN_CMD_GET_PROPERTIES) {
    return Fail("get properties failed", result);
  }
  if (reply.getProperties()) PrintProperties(*reply.getProperties());
  if ((result = io.writeCommand(SCAN_CMD_LOCK, &reply)) != SCAN_CMD_LOCK) return Fail("lock failed", result);
  if ((result = io.writeCommand(SCAN_CMD_START, &reply)) != SCAN_CMD_START) return Fail("start failed", result);

  DataBuffer received;
  ImageData image;
  int status = 0;
  // Status 0 means more to read, and at a page marker image holds the page's real size and
  // interleave, so both go round again. Any other status ends the loop; 1 is the one accepted as a
  // good end when the exit code is chosen.
  for (;;) {
    int got = 0;
    status = io.ReadImage(&got, &received, &image);
    if (status == SCAN_RECORD_PAGE_MARKER) {
      std::printf("page marker: %d x %d%s\n", image.GetScanActualWidth(), image.GetScanActualHeight(),
                  image.GetInterleave() ? ", interleaved" : "");
    } else if (status != 0) {
      break;
    }
  }
  // Sent whatever the status was, so the lock is released after a failed read too. It comes before
  // the command listing, which therefore shows it.
  io.writeCommand(SCAN_CMD_UNLOCK, &reply);
  std::printf("page ended with status %d after %d bytes\n", status, received.GetAllDataSize());
  for (const auto& c : scanner->Commands()) {
    PrintHex(("command " + std::to_string(c.id)).c_str(), c.wire);
  }
  for (const std::string& f : scanner->Faults()) std::printf("scanner fault: %s\n", f.c_str());
  std::vector<uint8_t> data(static_cast<size_t>(received.GetAllDataSize()));
  if (!data.empty()) received.GetAllData(data.data(), static_cast<int>(data.size()));
  if (!WritePage(data, page, image, args.out, error)) {
    std::fprintf(stderr, "usbscan: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s\n", args.out.c_str());
  io.closeDevice();
  // The page is written even after a bad end so that it can be looked at; success needs status 1
  // and a scanner that noted no fault.
  return status == 1 && scanner->Faults().empty() ? 0 : 1;
}
