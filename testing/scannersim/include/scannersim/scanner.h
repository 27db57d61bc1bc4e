// A simulated scanner that speaks the scanner command protocol: it takes
// command transfers from the host (ESC records, NPA-wrapped or not, with the
// parameter blocks of command versions 326, 401 and 402) and queues the
// transfers it sends back: replies, the properties record, and at every
// start command the next page as a stream of scan-data records with page
// marker and status records. Behaviours come from ScannerSpec (script.h
// reads them from a script): late, short, delayed and missing replies,
// stalls and disconnects.
//
// The engine knows no transport: the USB side (usbsim.h) hands it bulk
// transfers; a TCP side wraps the same transfers in HBN3 messages.
// Thread-safe: one host thread and one serving thread may call it at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "scannersim/panel.h"

namespace scannersim {

struct ResolutionSpec {
  uint32_t hor = 300, ver = 300;
  uint8_t depth = 3;
};

struct SourceSpec {
  uint8_t type = 1;  // 1 flatbed, 2 document feeder
  uint8_t bar = 0;
  uint32_t offset = 0, width = 2550, height = 3508;
  std::vector<ResolutionSpec> res;
};

struct PropertiesSpec {
  uint8_t major = 1, minor = 0, codeset = 0, compression = 1, alignColor = 0, alignGray = 0;
  std::vector<SourceSpec> sources;
};

enum class PageFormat { Raw, Tambel, Interleaved };

struct PageSpec {
  int width = 64, height = 16, channels = 3;
  PageFormat format = PageFormat::Raw;
  int quality = 80;          // Tambel pages
  bool marker = true;        // a page marker before the data
  int endStatus = 1;         // the status record after the data; 0: none
  int recordPayload = 4000;  // payload bytes per scan-data record
  int flip = 0;              // byte 9 of every record
  int seed = 1;              // pixel pattern
  bool badLength = false;    // the first record's length field below the strip minimum
  // Misbehaviours of the page stream.
  bool fit = false;          // width, height and channels from the start command's parameter block
  int cut = -1;              // only the first cut payload bytes go out (the end status follows early)
  int emptyAfter = -1;       // after this many image transfers of the page, `empties` empty ones
  int empties = 2;
  int lie = 0;               // the length field of record lieRecord claims this many bytes more
  int lieRecord = 0;
  int trailing = 0;          // payload bytes past the page, in records, before the end status
  bool endless = false;      // after the page, data records for ever (until a cancel) instead of the end status
};

// How the scanner answers one command id.
struct ReplySpec {
  int status = 0x80;
  int adf = 0;          // byte 7 (2: paper in the feeder)
  int lateId = -1;      // first a reply to this command id (a late answer)
  int shortLen = -1;    // the reply cut to this many bytes
  bool silent = false;  // no reply at all
  int delayMs = 0;      // the reply is ready only after this long
};

struct ScannerSpec {
  int version = 326;
  bool npa = false;  // commands arrive NPA-wrapped (checked, faults recorded)
  PropertiesSpec props;
  ReplySpec replies[8];
  std::vector<PageSpec> pages;  // one per start command, in order
  int blockSize = 4096;         // image data transfers
  int stallAfterBlocks = -1;    // image transfers before the scanner goes quiet
  int disconnectAfterBlocks = -1;
  // The panel's answers to the scan-button daemon's monitor commands,
  // which arrive NPA-wrapped with flag 0 beside the backend's commands.
  PanelSpec panel;
};

// The scanner's record layout per command version.
int StripSize(int version);
int StripMinimum(int version);
int CommandLength(int version);  // lock and start

// The pixels of a page (row-major, `channels` bytes a pixel).
std::vector<uint8_t> PagePixels(const PageSpec& page);
// The page as the scanner sends it: raw pixels, Tambel chunks, or lines as
// even pixels then odd pixels.
std::vector<uint8_t> PagePayload(const PageSpec& page);
// The properties record of the answer to get properties.
std::vector<uint8_t> PropertiesRecord(const PropertiesSpec& props);

class SimScanner {
 public:
  struct Received {
    int id = -1;                 // -1: not a command record
    std::vector<uint8_t> wire;   // as the transfer carried it
    std::vector<uint8_t> record; // without the NPA wrapping
  };

  explicit SimScanner(ScannerSpec spec);

  // One transfer from the host: its size, or -ENODEV once disconnected.
  int HostWrite(const uint8_t* data, int size);
  // One transfer to the host of at most `size` bytes (the rest of a longer
  // block follows with the next read). Nothing ready within timeoutMs:
  // -ETIMEDOUT; disconnected: -ENODEV.
  int HostRead(uint8_t* out, int size, int timeoutMs);

  void Disconnect();
  bool Disconnected() const;
  std::vector<Received> Commands() const;
  // The daemon's monitor commands, in order.
  std::vector<PanelCommand> PanelCommands() const;
  // What the scanner found wrong in the host's transfers.
  std::vector<std::string> Faults() const;
  const ScannerSpec& Spec() const { return spec_; }
  int PagesStarted() const;
  // The pages as sent, in order: a fitted page with the requested size.
  std::vector<PageSpec> PagesSent() const;
  // The command ids whose replies were handed to the host whole, in order.
  std::vector<int> RepliesSent() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Block {
    std::vector<uint8_t> bytes;
    Clock::time_point readyAt;
    bool image = false;
    int reply = -1;  // the command id this reply answers
  };

  void HandleCommand(const std::vector<uint8_t>& wire);
  bool Unwrap(const std::vector<uint8_t>& wire, std::vector<uint8_t>& record, uint8_t flag);
  void HandlePanelCommand(const std::vector<uint8_t>& wire);
  void QueuePanelAnswer(int id);
  void QueueReply(int id);
  void QueueRecord(int id, int status, int adf, const std::vector<uint8_t>& data, Clock::time_point readyAt,
                   int cutTo);
  void QueuePage(const std::vector<uint8_t>& start);
  bool FitPage(const std::vector<uint8_t>& start, PageSpec& page);
  std::vector<uint8_t> DataRecords(const std::vector<uint8_t>& payload, const PageSpec& page) const;
  std::vector<uint8_t> StatusRecord(int status, const PageSpec* marker) const;
  void Fault(const std::string& what);

  ScannerSpec spec_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Block> out_;
  std::vector<Received> received_;
  std::vector<PanelCommand> panelReceived_;
  bool pickPending_ = false;  // an application list went out; the pick follows the unlock
  std::vector<std::string> faults_;
  size_t nextPage_ = 0;
  int imageBlocksSent_ = 0;
  bool disconnected_ = false;
  std::vector<PageSpec> sent_;
  std::vector<int> repliesSent_;
  // An endless page: this transfer goes out again whenever nothing else is queued.
  std::vector<uint8_t> endlessBlock_;
};

}  // namespace scannersim
