/*
 * Plays a scanner in memory: the host's writes are parsed as commands, and the replies and page
 * data they cause wait in one queue for the host's reads. HostWrite has the wrapping and the
 * record checked; deviations are noted as faults, and a recognised command is mostly still
 * answered, so a test can inspect both sides afterwards. A start command queues its reply and then
 * a page. HostRead hands the blocks out in order and applies the scripted delays, stalls and
 * disconnects. One mutex guards the queue, the logs and the page counter, and the private helpers
 * count on HostWrite holding it.
 */
#include "scannersim/scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cvn/bytereader.h"
#include "tambelencoder.h"

namespace scannersim {

namespace {

// The commands the scanner knows, by id: class letter and code.
struct CommandCode {
  uint8_t letter;
  uint8_t code;
};
// The position is the id, and kLock, kStart and the other constants below are positions in this
// table, as are the names in CommandIdByName. A reordering has to be made in all three places.
constexpr CommandCode kCommands[8] = {{'S', 0x0F}, {'S', 0x04}, {'S', 0x03}, {'S', 0x05},
                                      {'S', 0x01}, {'S', 0x06}, {'D', 0x04}, {'S', 0x02}};
constexpr int kLock = 3, kStart = 4, kCancel = 0, kProperties = 2, kData = 7;
constexpr int kMarkerSize = 31;
constexpr uint64_t kMaxFitBytes = 64u << 20;  // a fitted page, as a scripted one
constexpr int kCancelledStatus = 3;  // the status record that ends a cancelled page
constexpr uint8_t kSequence[4] = {0xAA, 0xBB, 0xCC, 0xDD};
// Byte 3 of the wrapping tells the two senders apart: scan commands carry 0x10, monitor commands
// of the daemon 0x00.
constexpr uint8_t kBackendFlag = 0x10;
constexpr uint8_t kDaemonFlag = 0x00;
constexpr int kPanelAppList = 2, kPanelCodePage = 3, kPanelUnlock = 1, kPanelScanParams = 6, kPanelWorkflow = 9,
              kPanelStatus = 10;

// Looks at the start byte, class and code only. The 8-byte minimum also lets callers read the
// length field at bytes 4 and 5 once an id has been found.
int IdOf(const std::vector<uint8_t>& record) {
  if (record.size() < 8 || record[0] != 0x1B) return -1;
  for (int id = 0; id < 8; ++id) {
    if (record[1] == kCommands[id].letter && record[2] == kCommands[id].code) return id;
  }
  return -1;
}

// Bits above 16 are dropped, so a larger length wraps.
void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
void SetLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reorders each line to its even columns followed by its odd ones, keeping the channels of a pixel
// together. A line of width 6 goes out as columns 0, 2, 4, 1, 3, 5.
std::vector<uint8_t> InterleavedLines(const PageSpec& page, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  out.reserve(pixels.size());
  const size_t ch = static_cast<size_t>(page.channels);
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(y) * page.width * ch;
    for (int parity = 0; parity < 2; ++parity) {
      for (int x = parity; x < page.width; x += 2) out.insert(out.end(), row + x * ch, row + (x + 1) * ch);
    }
  }
  return out;
}

}  // namespace

// The strip is the 8-byte record header plus the parameter bytes in front of the pixels: 10 bytes
// for version 401, 31 for 402, 9 for all others.
int StripSize(int version) { return version == 401 ? 10 : version == 402 ? 31 : 9; }
// The value of the length field when a record has no payload: 2, 23 or 1.
int StripMinimum(int version) { return StripSize(version) - 8; }
int CommandLength(int version) { return version == 401 ? 34 : version == 402 ? 43 : 32; }

// The pattern depends on the page spec alone, so a test can rebuild the expected pixels from what
// PagesSent returns. With seed 0, pixel x = 2, y = 1 in channel 0 is 6 + 5 + (2 ^ 1) = 14; sums
// above 255 wrap.
std::vector<uint8_t> PagePixels(const PageSpec& page) {
  std::vector<uint8_t> px(static_cast<size_t>(page.width) * page.height * page.channels);
  size_t i = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      for (int c = 0; c < page.channels; ++c) {
        px[i++] = static_cast<uint8_t>(x * 3 + y * 5 + c * 85 + page.seed * 17 + ((x ^ y) & 0x1F));
      }
    }
  }
  return px;
}

std::vector<uint8_t> PagePayload(const PageSpec& page) {
  const std::vector<uint8_t> pixels = PagePixels(page);
  switch (page.format) {
    case PageFormat::Tambel:
      return tambeltest::EncodeImage(pixels.data(), page.width, page.height, page.channels, page.quality);
    case PageFormat::Interleaved:
      return InterleavedLines(page, pixels);
    // Raw pages leave the switch and return the pixels as they are.
    case PageFormat::Raw:
      break;
  }
  return pixels;
}

// The record is 7 bytes, plus 15 for each source and 9 for each of its resolutions: one source
// with two resolutions gives 7 + 15 + 18 = 40. Both counts are single bytes, which is why the
// script reader stops at 255 sources and 255 resolutions.
std::vector<uint8_t> PropertiesRecord(const PropertiesSpec& props) {
  std::vector<uint8_t> out = {props.major,      props.minor,     props.codeset,
                              props.compression, props.alignColor, props.alignGray,
                              static_cast<uint8_t>(props.sources.size())};
  for (const SourceSpec& s : props.sources) {
    out.push_back(s.type);
    out.push_back(s.bar);
    PutLe32(out, s.offset);
    PutLe32(out, s.width);
    PutLe32(out, s.height);
    out.push_back(static_cast<uint8_t>(s.res.size()));
    for (const ResolutionSpec& r : s.res) {
      PutLe32(out, r.hor);
      PutLe32(out, r.ver);
      out.push_back(r.depth);
    }
  }
  return out;
}

SimScanner::SimScanner(ScannerSpec spec) : spec_(std::move(spec)) {}

// Takes no lock: it runs inside HostWrite, which already holds mu_, and locking a std::mutex twice
// on one thread is undefined.
void SimScanner::Fault(const std::string& what) { faults_.push_back(what); }

// A malformed command still counts as written and returns size; the complaint goes to the fault
// list. Error returns are kept for a disconnected device and for bad arguments.
int SimScanner::HostWrite(const uint8_t* data, int size) {
  std::lock_guard<std::mutex> lock(mu_);
  if (disconnected_) return -ENODEV;
  if (!data || size < 0) return -EINVAL;
  HandleCommand(std::vector<uint8_t>(data, data + size));
  ready_.notify_all();
  return size;
}

int SimScanner::HostRead(uint8_t* out, int size, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mu_);
  // A zero or negative timeout makes this a poll: the queue is looked at once before the deadline
  // is tested, so a block that is ready is still returned.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (disconnected_) return -ENODEV;
    // An endless page is refilled one block at a time, and only when the queue is empty. Clearing
    // endlessBlock_ is therefore enough to end the supply.
    if (out_.empty() && !endlessBlock_.empty()) out_.push_back({endlessBlock_, Clock::now(), true});
    // The count covers image blocks read to their last byte, and a new page does not reset it. A
    // limit of 0 stalls before the first block; a negative one turns the stall off.
    const bool stalled = spec_.stallAfterBlocks >= 0 && imageBlocksSent_ >= spec_.stallAfterBlocks;
    // The disconnect strikes when the host asks for the next image block. With a limit of 2, two
    // blocks are delivered and the third read returns -ENODEV, as do all later reads and writes.
    if (!out_.empty() && out_.front().image && spec_.disconnectAfterBlocks >= 0 &&
        imageBlocksSent_ >= spec_.disconnectAfterBlocks) {
      disconnected_ = true;
      return -ENODEV;
    }
    // Only the front is considered, so a delayed reply or a stalled image block also holds back
    // whatever is queued behind it. This keeps the order of the answers.
    const bool servable = !out_.empty() && !(out_.front().image && stalled);
    const Clock::time_point now = Clock::now();
    if (servable && out_.front().readyAt <= now) break;
    if (now >= deadline) return -ETIMEDOUT;
    // Sleeps until the front block is due or the time is up. HostWrite and Disconnect can wake it
    // earlier, and since the lock is released meanwhile, the loop checks everything again.
    const Clock::time_point until = servable ? std::min(out_.front().readyAt, deadline) : deadline;
    ready_.wait_until(lock, until);
  }
  Block& front = out_.front();
  const int n = std::min<int>(size, static_cast<int>(front.bytes.size()));
  if (n > 0) std::memcpy(out, front.bytes.data(), static_cast<size_t>(n));
  // A short read leaves the rest of the block for the next one: reading 8 bytes of a 32-byte block
  // keeps 24. The block is counted and its reply logged only when the last byte is gone. An empty
  // block returns 0 and is removed at once.
  if (static_cast<size_t>(n) < front.bytes.size()) {
    front.bytes.erase(front.bytes.begin(), front.bytes.begin() + n);
  } else {
    if (front.image) ++imageBlocksSent_;
    if (front.reply >= 0) repliesSent_.push_back(front.reply);
    out_.pop_front();
  }
  return n;
}

void SimScanner::Disconnect() {
  std::lock_guard<std::mutex> lock(mu_);
  disconnected_ = true;
  ready_.notify_all();
}

bool SimScanner::Disconnected() const {
  std::lock_guard<std::mutex> lock(mu_);
  return disconnected_;
}

// Returns a snapshot, so the caller can walk the list while the host goes on writing.
std::vector<SimScanner::Received> SimScanner::Commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

std::vector<PanelCommand> SimScanner::PanelCommands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return panelReceived_;
}

std::vector<std::string> SimScanner::Faults() const {
  std::lock_guard<std::mutex> lock(mu_);
  return faults_;
}

// Counts pages taken from the script, including one whose fit to the start command failed.
// PagesSent leaves such a page out.
int SimScanner::PagesStarted() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(nextPage_);
}

std::vector<PageSpec> SimScanner::PagesSent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_;
}

// Ids in the order the host finished reading the replies; a late reply sent ahead of the real one
// appears under its own id.
std::vector<int> SimScanner::RepliesSent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return repliesSent_;
}

// Checks every field of the scanner's NPA wrapping.
bool SimScanner::Unwrap(const std::vector<uint8_t>& wire, std::vector<uint8_t>& record, uint8_t flag) {
  // The layout is a 12-byte header, up to 3 zero bytes of padding, the record, and the 4-byte
  // sequence twice, with the total a multiple of 4. A 34-byte record needs 54 bytes, so 2 of
  // padding make it 56, and the big-endian length field holds 56 - 3 = 53.
  const size_t size = wire.size();
  if (size < 20 || wire[0] != 0xA5 || wire[3] != flag || wire[4] != 0x01 || wire[5] != 0x83 || wire[10] != 2) {
    return false;
  }
  if (((wire[1] << 8) | wire[2]) != static_cast<int>(size - 3) || size % 4 != 0) return false;
  const size_t pad = wire[11];
  if (pad > 3 || size < 20 + pad || std::memcmp(&wire[6], kSequence, 4) != 0) return false;
  const size_t n = size - 20 - pad;
  if ((n + 20 + 3) / 4 * 4 != size) return false;
  for (size_t i = 0; i < pad; ++i) {
    if (wire[12 + i] != 0) return false;
  }
  for (size_t w = 0; w < 2; ++w) {
    if (std::memcmp(&wire[12 + pad + n + 4 * w], kSequence, 4) != 0) return false;
  }
  // The record is written only after all checks have passed; on false the caller keeps what it had
  // put there.
  record.assign(wire.begin() + static_cast<long>(12 + pad), wire.begin() + static_cast<long>(12 + pad + n));
  return true;
}

void SimScanner::HandleCommand(const std::vector<uint8_t>& wire) {
  // The daemon wraps every command, with flag 0.
  if (wire.size() >= 20 && wire[0] == 0xA5 && wire[3] == kDaemonFlag) {
    // This comes before the test of spec_.npa, so monitor commands are handled for a scanner
    // without NPA too.
    HandlePanelCommand(wire);
    return;
  }
  Received got;
  got.wire = wire;
  // Starting from the raw bytes lets a bare record sent to an NPA scanner be faulted for its
  // wrapping and still be recognised and answered.
  got.record = wire;
  if (spec_.npa && !Unwrap(wire, got.record, kBackendFlag)) Fault("command without a valid NPA wrapping");
  if (!spec_.npa && !wire.empty() && wire[0] == 0xA5) Fault("NPA-wrapped command to a scanner without NPA");
  got.id = IdOf(got.record);
  // Unknown commands are logged as well, with id -1.
  received_.push_back(got);
  if (got.id < 0) {
    Fault("not a command record");
    return;
  }
  // Lock and start carry a parameter block that depends on the version. For version 401 the record
  // is 34 bytes and its length field must say 26. A mismatch is noted as a fault, but the command
  // is carried out.
  const size_t want = got.id == kLock || got.id == kStart ? static_cast<size_t>(CommandLength(spec_.version)) : 8;
  const auto& r = got.record;
  if (r.size() != want) Fault("command " + std::to_string(got.id) + " of " + std::to_string(r.size()) + " bytes");
  if (static_cast<size_t>(r[4] | (r[5] << 8)) != want - 8) Fault("command " + std::to_string(got.id) + " length field");
  // This record travels from scanner to host only, so it gets no reply.
  if (got.id == kData) {
    Fault("the host sent the scan-data record");
    return;
  }
  if (got.id == kCancel) {
    // A page in flight ends with a cancelled status record.
    const auto image = [](const Block& b) { return b.image; };
    const bool inFlight = std::any_of(out_.begin(), out_.end(), image) || !endlessBlock_.empty();
    // The refill is stopped and the unread image blocks are dropped, a partly read one included,
    // while replies already queued stay. Cancel has no reply of its own: with no page in flight
    // nothing is queued and the host's read times out.
    endlessBlock_.clear();
    out_.erase(std::remove_if(out_.begin(), out_.end(), image), out_.end());
    if (inFlight) out_.push_back({StatusRecord(kCancelledStatus, nullptr), Clock::now(), true});
    ready_.notify_all();
    return;
  }
  // The reply goes in first, so its delay also holds back the page behind it. A silent start reply
  // does not suppress the page.
  QueueReply(got.id);
  if (got.id == kStart) QueuePage(got.record);
}

// A monitor command of the daemon: checked, recorded, answered; after the
// unlock that follows an application list the user's pick goes out.
void SimScanner::HandlePanelCommand(const std::vector<uint8_t>& wire) {
  PanelCommand got;
  if (!Unwrap(wire, got.record, kDaemonFlag)) {
    Fault("monitor command without a valid NPA wrapping");
    got.record.clear();
  }
  got.id = PanelCommandId(got.record);
  if (got.id < 0) {
    panelReceived_.push_back(got);
    Fault("not a monitor command");
    return;
  }
  const std::vector<uint8_t>& r = got.record;
  // A workflow status declares one parameter byte and carries its status
  // in the second.
  const size_t declared = got.id == kPanelStatus ? r.size() - 9 : r.size() - 8;
  if (static_cast<size_t>(r[4] | (r[5] << 8)) != declared) {
    Fault("monitor command " + std::to_string(got.id) + " length field");
  }
  size_t want = 8;
  if (got.id == kPanelCodePage || got.id == kPanelStatus) want = 10;
  if (got.id == kPanelWorkflow) want = 9;
  // Byte 9 gives the length of a variable tail: with 4 there, the record must be 11 + 4 = 15
  // bytes. A record too short to have byte 9 is measured against 11 and fails.
  if (got.id == kPanelScanParams) want = r.size() >= 10 ? 11u + r[9] : 11;
  if (got.id == kPanelAppList) {
    if (!DecodeAppList(r, got.apps)) Fault("malformed application list");
  } else if (r.size() != want) {
    Fault("monitor command " + std::to_string(got.id) + " of " + std::to_string(r.size()) + " bytes");
  }
  if (got.id == kPanelStatus && r.size() >= 10) got.status = r[9];
  panelReceived_.push_back(got);
  // The answer is queued even if faults were noted above.
  QueuePanelAnswer(got.id);
  if (got.id == kPanelAppList) pickPending_ = true;
  if (got.id == kPanelUnlock && pickPending_) {
    // Clearing the flag gives one pick for each application list: a second unlock sends nothing
    // more. The pick is queued after the unlock's answer, so the host reads that first.
    pickPending_ = false;
    if (!spec_.panel.pick.empty()) out_.push_back({spec_.panel.pick, Clock::now(), false});
  }
}

void SimScanner::QueuePanelAnswer(int id) {
  const PanelReplySpec& r = spec_.panel.replies[id];
  if (r.silent) return;
  const Clock::time_point now = Clock::now();
  uint8_t letter = 0, code = 0;
  // The stray answer is due at once and sits ahead of the real one, so the host meets it first. An
  // id outside the table makes the lookup fail and adds nothing.
  if (r.lateId >= 0 && PanelCommandCode(r.lateId, letter, code)) {
    out_.push_back({{0x1B, letter, code, 0, 0, 0, 0x80, 0}, now, false});
  }
  // Looks the pair up again, because the late answer may have overwritten it.
  PanelCommandCode(id, letter, code);
  std::vector<uint8_t> bytes = {0x1B, letter, code, 0, 0, 0, 0x80, 0};
  if (id == kPanelScanParams) bytes = ScanParametersAnswer(spec_.panel);
  if (id == kPanelWorkflow) bytes = WorkflowAnswer(spec_.panel);
  if (r.unknown) bytes[1] = 'X';
  // The cut comes last so that it applies to the long answers too. A length not below the answer's
  // size changes nothing.
  if (r.shortLen >= 0 && static_cast<size_t>(r.shortLen) < bytes.size()) bytes.resize(static_cast<size_t>(r.shortLen));
  out_.push_back({std::move(bytes), now + std::chrono::milliseconds(r.delayMs), false});
}

void SimScanner::QueueReply(int id) {
  const ReplySpec& r = spec_.replies[id];
  if (r.silent) return;
  const Clock::time_point now = Clock::now();
  // The late record has status 0x80 and no data, even when it is a properties reply.
  if (r.lateId >= 0 && r.lateId < 8) QueueRecord(r.lateId, 0x80, 0, {}, now, -1);
  const std::vector<uint8_t> data = id == kProperties ? PropertiesRecord(spec_.props) : std::vector<uint8_t>();
  QueueRecord(id, r.status, r.adf, data, now + std::chrono::milliseconds(r.delayMs), r.shortLen);
}

void SimScanner::QueueRecord(int id, int status, int adf, const std::vector<uint8_t>& data,
                             Clock::time_point readyAt, int cutTo) {
  std::vector<uint8_t> bytes = {0x1B, kCommands[id].letter, kCommands[id].code, 0};
  // The length field counts the data without the 8-byte header. It is written before the cut
  // below, so a shortened record still announces its full length.
  PutLe16(bytes, static_cast<uint32_t>(data.size()));
  bytes.push_back(static_cast<uint8_t>(status));
  bytes.push_back(static_cast<uint8_t>(adf));
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (cutTo >= 0 && static_cast<size_t>(cutTo) < bytes.size()) bytes.resize(static_cast<size_t>(cutTo));
  out_.push_back({std::move(bytes), readyAt, false, id});
}

// A status record; a page marker carries the page's size and layout.
std::vector<uint8_t> SimScanner::StatusRecord(int status, const PageSpec* marker) const {
  // The marker's fields reach to byte 18, past a strip of 9 or 10 bytes, so a marker has at least
  // 31 bytes. Its length field is then 23.
  const int size = marker ? std::max(kMarkerSize, StripSize(spec_.version)) : StripSize(spec_.version);
  std::vector<uint8_t> b(static_cast<size_t>(size), 0);
  b[0] = 0x1B;
  b[1] = 'S';
  b[2] = 0x02;
  b[4] = static_cast<uint8_t>(size - 8);
  b[8] = static_cast<uint8_t>(status);
  if (marker) {
    b[9] = static_cast<uint8_t>(marker->flip);
    b[10] = marker->format == PageFormat::Interleaved ? 1 : 0;
    SetLe32(&b[11], static_cast<uint32_t>(marker->width));
    SetLe32(&b[15], static_cast<uint32_t>(marker->height));
  }
  return b;
}

// The size the start command asks for: pixels per line and lines of its
// parameter block, 3 channels for colour code 3, else 1.
bool SimScanner::FitPage(const std::vector<uint8_t>& start, PageSpec& page) {
  cvn::ByteReader in(start.data(), start.size());
  uint8_t depth = 0;
  uint32_t width = 0, height = 0;
  // The colour code is at byte 8, the width at 12 and the height at 16, so the command needs at
  // least 20 bytes.
  if (!in.seek(8) || !in.u8(depth) || !in.seek(12) || !in.u32le(width) || !in.u32le(height)) {
    Fault("start command without a parameter block for a fitted page");
    return false;
  }
  const int channels = depth == 3 ? 3 : 1;
  if (width < 1 || height < 1 || uint64_t{width} * height * static_cast<uint32_t>(channels) > kMaxFitBytes) {
    Fault("start command asks for a page of " + std::to_string(width) + " x " + std::to_string(height));
    return false;
  }
  // The script reader tested only the scripted width; the host's width replaces it and has to be
  // tested here.
  if (page.format == PageFormat::Interleaved && width % 2) {
    Fault("an interleaved page of odd width");
    return false;
  }
  // The page changes only once every check has passed.
  page.width = static_cast<int>(width);
  page.height = static_cast<int>(height);
  page.channels = channels;
  return true;
}

// The payload in scan-data records of recordPayload bytes each; one record
// may lie about its length.
std::vector<uint8_t> SimScanner::DataRecords(const std::vector<uint8_t>& payload, const PageSpec& page) const {
  const size_t strip = static_cast<size_t>(StripSize(spec_.version));
  const size_t per = static_cast<size_t>(std::max(page.recordPayload, 1));
  std::vector<uint8_t> stream;
  size_t record = 0;
  for (size_t at = 0; at < payload.size(); at += per, ++record) {
    const size_t n = std::min(per, payload.size() - at);
    std::vector<uint8_t> header(strip, 0);
    header[0] = 0x1B;
    header[1] = 'S';
    header[2] = 0x02;
    // The length covers the payload and the strip beyond the header: 100 bytes behind a 9-byte
    // strip give 101. Byte 8, where StatusRecord puts its status, stays 0.
    long length = page.badLength && at == 0 ? 0 : static_cast<long>(n + strip - 8);
    // The clamp keeps a falsified length within 16 bits, so it cannot wrap into a different value.
    // A negative lieRecord matches no record.
    if (record == static_cast<size_t>(page.lieRecord)) length = std::clamp(length + page.lie, 0L, 0xFFFFL);
    header[4] = static_cast<uint8_t>(length);
    header[5] = static_cast<uint8_t>(length >> 8);
    // A 9-byte strip ends at byte 8 and has no room for the flip.
    if (strip > 9) header[9] = static_cast<uint8_t>(page.flip);
    stream.insert(stream.end(), header.begin(), header.end());
    stream.insert(stream.end(), payload.begin() + static_cast<long>(at), payload.begin() + static_cast<long>(at + n));
  }
  return stream;
}

// Queues the page in the order the host expects: marker if wanted, data blocks, end status. Blocks
// of an earlier page still in the queue are not removed.
void SimScanner::QueuePage(const std::vector<uint8_t>& start) {
  const Clock::time_point now = Clock::now();
  endlessBlock_.clear();
  if (nextPage_ >= spec_.pages.size()) {
    out_.push_back({StatusRecord(1, nullptr), now, true});
    return;
  }
  // Works on a copy, so fitting does not alter the script. The counter moves on first, which means
  // a page that fails to fit is used up.
  PageSpec page = spec_.pages[nextPage_++];
  if (page.fit && !FitPage(start, page)) {
    out_.push_back({StatusRecord(1, nullptr), now, true});
    return;
  }
  sent_.push_back(page);
  if (page.marker) out_.push_back({StatusRecord(9, &page), now, true});
  std::vector<uint8_t> payload = PagePayload(page);
  // Cutting and padding happen before the payload is split into records, so the record lengths
  // match the altered data.
  if (page.cut >= 0 && static_cast<size_t>(page.cut) < payload.size()) payload.resize(static_cast<size_t>(page.cut));
  for (int i = 0; i < page.trailing; ++i) payload.push_back(static_cast<uint8_t>(0xA5 ^ i));
  const std::vector<uint8_t> stream = DataRecords(payload, page);
  const size_t block = static_cast<size_t>(std::max(spec_.blockSize, 1));
  int blocks = 0;
  // Transfers ignore record borders: 250 stream bytes with a block size of 100 go out as 100, 100
  // and 50, and a header may be split between two of them.
  for (size_t at = 0; at < stream.size(); at += block) {
    // The empty transfers go before the block with this index: 0 puts them ahead of all data, and
    // an index past the last block adds none.
    if (blocks++ == page.emptyAfter) {
      for (int i = 0; i < page.empties; ++i) out_.push_back({{}, now, true});
    }
    const size_t n = std::min(block, stream.size() - at);
    out_.push_back({std::vector<uint8_t>(stream.begin() + static_cast<long>(at),
                                         stream.begin() + static_cast<long>(at + n)),
                    now, true});
  }
  if (page.endless) {
    // One whole record a transfer, pixels of the page's pattern.
    const size_t strip = static_cast<size_t>(StripSize(spec_.version));
    // The payload is limited so that strip and pixels fill at most one block: a block of 512 and a
    // strip of 9 leave 503. A block no larger than the strip gets 1 byte.
    const size_t n = std::min(static_cast<size_t>(std::max(page.recordPayload, 1)), block > strip ? block - strip : 1);
    endlessBlock_ = DataRecords(std::vector<uint8_t>(n, 0x5A), page);
    // There is no end status here; a cancel or the next start ends the page.
    return;
  }
  // An end status of 0 leaves the page without a closing record.
  if (page.endStatus) out_.push_back({StatusRecord(page.endStatus, nullptr), now, true});
}

}  // namespace scannersim
