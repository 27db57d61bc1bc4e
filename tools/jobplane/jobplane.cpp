// jobplane: prints a PPM image as one page the way the print-job engine
// does: the engine library loaded and driven by the destination, every
// printer command through the spool, block by block into a device.
//
//   jobplane --library PATH --prefix PREFIX --input IMAGE.ppm
//            [--output FILE] [--printer [--scenario FILE]] [--device PATH]
//            [--printer-properties] [--color-table PATH] [--coco-data PATH]
//            [--printer-id N] [--dpi N] [--quality N] [--media N]
//            [--resend-timeout SECONDS] [-- PROGRAM [ARG...]]
//
// Without --printer the device is a file: every block the spool sends is
// taken and the bytes are written to FILE. With --printer the blocks go to
// the device library libhostdev (loaded from the lib/ folder beside this
// program's bin/, after libdevproto, as the print filter loads it), which
// talks to the simulated printer over a socketpair; FILE then receives the
// print data the printer accepted. The printer may also be reached as the
// print filter reaches one: --device PATH opens a device node (a USB
// printer node, or the node "printersim SCENARIO --pty" prints), and a
// command after "--" is started as CUPS starts a backend, the printer data
// on its standard input and its replies read from its descriptor 3 (for
// example "printersim SCENARIO --stdio"); DEVICE_URI, when set, decides the
// channel's kind as for the filter. Such a printer keeps what it printed
// (no --output). With --printer-properties the cartridges are those the
// printer reports (its scenario answers the property queries), else a
// colour and a black cartridge. The engine is handed the colour-correction
// data file a job of this install tree would name (etc/coco.lut above
// bin/), unless --coco-data names another. Each step and each block is
// printed.
#include <dlfcn.h>
#include <limits.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cvntest/signals.h"
#include "destination/dizdestination.h"
#include "devcomm/hostdev.h"
#include "fdadapter.h"
#include "jobengine/installpaths.h"
#include "jobengine/jobsettings.h"
#include "jobengine/pagedata.h"
#include "ppm.h"
#include "printerlink.h"
#include "printersim.h"
#include "scripteddevice.h"
#include "slog/slog.h"
#include "spool/spool.h"

namespace {

struct Options {
  std::string library, prefix, input, output, scenario, cocoData, device;
  std::vector<std::string> backend;  // the printer program and its arguments
  std::string colorTable = "default";
  bool printer = false;
  bool printerProperties = false;
  unsigned printerId = 1, dpi = 600, quality = 2, media = 1, resendTimeout = 120;
};

void Usage() {
  std::fprintf(stderr,
               "usage: jobplane --library PATH --prefix PREFIX --input IMAGE.ppm [--output FILE]\n"
               "                [--printer [--scenario FILE]] [--device PATH] [--printer-properties]\n"
               "                [--color-table PATH] [--coco-data PATH] [--printer-id N] [--dpi N]\n"
               "                [--quality N] [--media N] [--resend-timeout SECONDS] [-- PROGRAM [ARG...]]\n"
               "Prints the image as one page through the destination and the spool, into FILE\n"
               "or, with --printer, through libhostdev to the simulated printer; with --device\n"
               "to the printer behind a device node, with -- PROGRAM to a program started as a\n"
               "CUPS backend (printer data on its standard input, replies on its descriptor 3).\n"
               "With --printer-properties the cartridges are the ones the printer reports.\n");
}

bool ParseUnsigned(const char* text, unsigned& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || v > 0xFFFFFFFFul) return false;
  value = static_cast<unsigned>(v);
  return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      o.backend.assign(argv + i + 1, argv + argc);
      if (o.backend.empty()) return false;
      break;
    }
    if (arg == "--printer") {
      o.printer = true;
      continue;
    }
    if (arg == "--printer-properties") {
      o.printerProperties = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--library") o.library = value;
    else if (arg == "--prefix") o.prefix = value;
    else if (arg == "--input") o.input = value;
    else if (arg == "--output") o.output = value;
    else if (arg == "--scenario") o.scenario = value;
    else if (arg == "--device") o.device = value;
    else if (arg == "--color-table") o.colorTable = value;
    else if (arg == "--coco-data") o.cocoData = value;
    else if (arg == "--printer-id") ok = ParseUnsigned(value, o.printerId);
    else if (arg == "--dpi") ok = ParseUnsigned(value, o.dpi);
    else if (arg == "--quality") ok = ParseUnsigned(value, o.quality);
    else if (arg == "--media") ok = ParseUnsigned(value, o.media);
    else if (arg == "--resend-timeout") ok = ParseUnsigned(value, o.resendTimeout);
    else return false;
    if (!ok) return false;
  }
  // One printer; one outside the tool keeps its payload itself.
  const bool outside = !o.device.empty() || !o.backend.empty();
  if (outside && (!o.output.empty() || !o.scenario.empty() || (!o.device.empty() && !o.backend.empty()))) return false;
  if (outside) o.printer = true;
  return !o.library.empty() && !o.prefix.empty() && !o.input.empty();
}

// The image as the page of a job: one raster line per row.
class ImagePage : public PageData {
 public:
  explicit ImagePage(const cvntools::PpmImage& image) : mImage(image) {}
  bool hasLine() override { return mRow < mImage.height; }
  int getLine(unsigned char* buffer) override {
    const size_t bytes = static_cast<size_t>(mImage.width) * 3;
    std::memcpy(buffer, mImage.pixels + bytes * mRow++, bytes);
    return static_cast<int>(bytes);
  }

 private:
  const cvntools::PpmImage& mImage;
  uint32_t mRow = 0;
};

class ImageJob : public JobSettings {
 public:
  ImageJob(const Options& o, const cvntools::PpmImage& image) : mPage(image) {
    setDestinationPath(o.library);
    setPrefixPath(o.prefix);
    setColorTablePath(o.colorTable);
    setCocoBinPath(o.cocoData);
    setPrinterFamilyID(std::to_string(o.printerId));
    setHorizontalResolution(static_cast<int>(o.dpi));
    setVerticalResolution(static_cast<int>(o.dpi));
    setPrintQuality(static_cast<int>(o.quality));
    setMediaType(static_cast<int>(o.media));
    setMediaTray(2);  // the first tray, as hpedriver picks it
    setPaperSize(1);
    setDuplexType(1);
    setDuplexMode(1);
    setImageSharpeningLevel(1);
    setBytesPerLine(static_cast<int>(image.width * 3));
    setPrintableWidth(static_cast<int>(image.width));
    setPrintableHeight(static_cast<int>(image.height));
    setPhysicalWidth(static_cast<int>(image.width));
  }
  bool hasPage() override { return !mPrinted; }
  PageData* getPage() override {
    mPrinted = true;
    setPageNumber(1);
    return &mPage;
  }

 private:
  ImagePage mPage;
  bool mPrinted = false;
};

const char* ResultName(int r) {
  static const char* const names[] = {"HDC_SUCCESS",   "HDC_FAILED",       "HDC_REQUERY",     "HDC_BUSY",
                                      "HDC_CANCELLED", "HDC_COMMANDERROR", "HDC_WAITEXCEEDED"};
  return r >= 0 && r < 7 ? names[r] : "unknown";
}

// The spool of the running job, reached from the destination's IO write
// function, which has no object.
Spool* gSpool = nullptr;
int WriteToSpool(unsigned char* bytes, int length) { return gSpool ? gSpool->sendPrintData(bytes, length) : 0; }

bool Step(const char* name, bool ok) {
  std::printf("%s: %s\n", name, ok ? "ok" : "FAILED");
  std::fflush(stdout);
  return ok;
}

// Runs the page through the destination into the spool; false when a step
// failed or the spool did not deliver everything.
bool PrintPage(ImageJob& job, DevicePropertiesIF& properties, HDCIF& device, const Options& o) {
  DIZDestination destination(&job, &properties);
  SpoolTimes times;
  times.resendTimeout = std::chrono::seconds(o.resendTimeout);
  Spool spool(&device, times);
  gSpool = &spool;
  destination.setIOWrite(&WriteToSpool);
  bool ok = Step("initialize", destination.initialize()) && Step("spool start", spool.start() == 0) &&
            Step("startDoc", destination.startDoc());
  std::vector<unsigned char> line(static_cast<size_t>(job.getBytesPerLine()));
  while (ok && job.hasPage()) {
    PageData* page = job.getPage();
    ok = Step("startPage", destination.startPage());
    unsigned y = 0;
    while (ok && page->hasLine()) {
      const int n = page->getLine(line.data());
      ok = n > 0 && destination.sendBand(line.data(), y++, static_cast<unsigned>(job.getPrintableWidth()),
                                         static_cast<unsigned>(n));
    }
    std::printf("sendBand: %u lines %s\n", y, ok ? "ok" : "FAILED");
    ok = Step("endPage", destination.endPage(!ok)) && ok;
  }
  ok = Step("endDoc", destination.endDoc(!ok)) && ok;
  spool.flush();
  spool.join();
  gSpool = nullptr;
  if (spool.failed()) std::printf("spool failed: the device did not take a block within %u s\n", o.resendTimeout);
  return ok && !spool.failed();
}

// The device as a file: every block is taken and kept.
void UseFileDevice(scripted::Device& device) {
  unsigned long blocks = 0;
  device.setPrintDataHandler([blocks](const unsigned char*, int n) mutable {
    std::printf("block %lu: %d bytes\n", ++blocks, n);
    return static_cast<int>(HDC_SUCCESS);
  });
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string SelfDir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string p(buf);
  return p.substr(0, p.rfind('/'));
}

// The printer: libhostdev over the simulated printer. The spool's device
// relays each block to it and prints the answer.
int RunOnPrinter(ImageJob& job, DevicePropertiesIF& scriptedProperties, const Options& o) {
  printersim::Scenario scenario;
  std::string error;
  if (!o.scenario.empty() && !printersim::loadScenario(o.scenario, scenario, error)) {
    std::fprintf(stderr, "jobplane: %s: %s\n", o.scenario.c_str(), error.c_str());
    return 1;
  }
  const std::string lib = SelfDir() + "/../lib/";
  void* devproto = dlopen((lib + "libdevproto.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  void* hostdev = devproto ? dlopen((lib + "libhostdev.so").c_str(), RTLD_NOW) : nullptr;
  if (!hostdev) {
    std::fprintf(stderr, "jobplane: %s\n", dlerror());
    return 1;
  }
  auto create = reinterpret_cast<hdc_createInstance_t>(dlsym(hostdev, "hdc_createInstance"));
  auto destroy = reinterpret_cast<hdc_deleteInstance_t>(dlsym(hostdev, "hdc_deleteInstance"));
  auto createProperties =
      reinterpret_cast<hdc_createInstanceDeviceProperties_t>(dlsym(hostdev, "hdc_createInstanceDeviceProperties"));
  auto destroyProperties =
      reinterpret_cast<hdc_deleteInstanceDeviceProperties_t>(dlsym(hostdev, "hdc_deleteInstanceDeviceProperties"));
  if (!create || !destroy || !createProperties || !destroyProperties) {
    std::fprintf(stderr, "jobplane: libhostdev lacks its entry points\n");
    return 1;
  }
  // The printer: one outside the tool, or the simulated one on a thread.
  std::unique_ptr<printerlink::Link> link;
  std::unique_ptr<printersim::PrinterSim> printer;
  std::unique_ptr<printersim::FdIOAdapter> own;
  int sv[2] = {-1, -1};
  if (!o.device.empty() || !o.backend.empty()) {
    const char* uri = std::getenv("DEVICE_URI");
    link = !o.device.empty() ? printerlink::openDeviceNode(o.device, error)
                             : printerlink::startBackend(o.backend, uri ? uri : "", error);
    if (!link) {
      std::fprintf(stderr, "jobplane: %s\n", error.c_str());
      return 1;
    }
  } else {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      std::fprintf(stderr, "jobplane: no socketpair\n");
      return 1;
    }
    printer.reset(new printersim::PrinterSim(scenario));
    printer->start(sv[1]);
    own.reset(new printersim::FdIOAdapter(sv[0]));
  }
  bool ok;
  {
    IOAdapterIF& adapter = link ? link->adapter() : *own;
    HDCIF* device = create(&adapter);
    std::printf("open: %s\n", ResultName(device->open()));
    // The printer's own cartridges, alignment values and colour-correction
    // data, when asked for.
    DevicePropertiesIF* reported = o.printerProperties ? createProperties() : nullptr;
    if (reported) {
      std::printf("getDeviceProperties: %s\n", ResultName(device->getDeviceProperties(reported)));
      for (unsigned slot = 0; slot < 2; ++slot) {
        CartPropertiesIF* cart = reported->getCart(slot);
        if (cart) std::printf("  slot %u: type 0x%02X, status %d\n", slot + 1, cart->getType(), cart->getCartridgeStatus());
        delete cart;
      }
    }
    scripted::Device relay;
    relay.setKeepBytes(false);
    unsigned long sends = 0;
    relay.setPrintDataHandler([&](const unsigned char* data, int n) {
      const int r = device->sendPrintData(const_cast<unsigned char*>(data), n);
      std::printf("send %lu: %d bytes -> %s\n", ++sends, n, ResultName(r));
      std::fflush(stdout);
      return r;
    });
    ok = PrintPage(job, reported ? *reported : scriptedProperties, relay, o);
    std::printf("close: %s\n", ResultName(device->close()));
    destroyProperties(reported);
    destroy(device);
  }
  if (link) {
    std::fflush(stdout);
    const bool ended = link->finish() == 0;
    if (!ended) std::printf("the printer program did not end cleanly\n");
    return ok && ended ? 0 : 1;
  }
  own.reset();
  printer->stop();
  close(sv[1]);
  const printersim::Bytes payload = printer->payload();
  std::printf("printer accepted %zu bytes of print data\n", payload.size());
  if (!o.output.empty() && !WriteFile(o.output, payload)) {
    std::fprintf(stderr, "jobplane: cannot write %s\n", o.output.c_str());
    return 1;
  }
  return ok ? 0 : 1;
}

int Run(const Options& o) {
  cvntools::PpmFile file;
  std::string error;
  if (!cvntools::ReadPpmFile(o.input, file, error)) {
    std::fprintf(stderr, "jobplane: %s: %s\n", o.input.c_str(), error.c_str());
    return 1;
  }
  ImageJob job(o, file.image);
  // A colour cartridge in slot 1 and a black one in slot 2.
  scripted::DeviceProperties properties;
  scripted::CartSpec colour, black;
  colour.type = 0x50;
  black.type = 0x30;
  properties.setCart(0, colour);
  properties.setCart(1, black);
  if (o.printer) return RunOnPrinter(job, properties, o);

  scripted::Device device;
  UseFileDevice(device);
  const bool ok = PrintPage(job, properties, device, o);
  const std::vector<unsigned char> bytes = device.received();
  std::printf("spool delivered %zu bytes in %zu blocks\n", bytes.size(), device.blocks().size());
  if (!o.output.empty() && !WriteFile(o.output, bytes)) {
    std::fprintf(stderr, "jobplane: cannot write %s\n", o.output.c_str());
    return 1;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // As the print filter: the print path's signals are blocked before any
  // thread starts.
  cvntest::blockPrintPathSignals();

  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  if (options.cocoData.empty()) {
    const std::string bin = SelfDir();
    options.cocoData = cocoBinPath(bin.substr(0, bin.rfind('/')));
  }
  std::printf("cocoBinPath: %s\n", options.cocoData.c_str());
  // The engine's log lines reach logtap when it runs.
  slog_start();
  const int status = Run(options);
  slog_end();
  return status;
}
