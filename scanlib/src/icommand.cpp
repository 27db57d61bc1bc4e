/*
 * Builds the byte commands a scanner takes and strips the record headers from the image data it
 * returns. createCmdInstance picks the command form by version; getCommand copies a row of
 * AIO_ESC_CMD, has appendData add the options from the config reader on lock and start, and wraps
 * the result with addNPA when iNPA is set. WriteCommandBytes sends the result and frees it. On the
 * way back StripScanData calls removeESC in a loop, with iDataSize carrying an unfinished record
 * from one block to the next.
 */
#include "scanlib/icommand.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <cvn/bytereader.h>
#include "devcomm/npa.h"
#include "scanlib/configreader.h"
#include "scanlib/databuffer.h"
#include "scanlib/icommunication.h"

// Byte 6 is 0x80 on every record but cancel and the data record; bytes 4-5
// carry the parameter length (24) on lock and start.
const unsigned char AIO_ESC_CMD[SCAN_CMD_COUNT][9] = {
    {0x1B, 0x53, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // cancel
    {0x1B, 0x53, 0x04, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00},  // document-feeder status
    {0x1B, 0x53, 0x03, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00},  // get properties
    {0x1B, 0x53, 0x05, 0x00, 0x18, 0x00, 0x80, 0x00, 0x00},  // lock
    {0x1B, 0x53, 0x01, 0x00, 0x18, 0x00, 0x80, 0x00, 0x00},  // start scan
    {0x1B, 0x53, 0x06, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00},  // unlock
    {0x1B, 0x44, 0x04, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00},  // wake
    {0x1B, 0x53, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // scan data
};

namespace {

constexpr char kWho[] = "Command";
// The same three bytes open the scan data row of AIO_ESC_CMD.
constexpr unsigned char kDataRecord[3] = {0x1B, 0x53, 0x02};
// End of the parameters common to all forms: the last one, two bytes at offset 30, ends here. The
// 401 form adds two bytes (34), and the 402 form adds nine more (43).
constexpr int kParamBlockEnd = 32;
constexpr int kCmd401Len = 34;
constexpr int kCmd402Len = 43;

// Low byte first whatever the byte order of the host: 600 is 0x0258 and is stored as 58 02.
void PutLe16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLe32(unsigned char* p, int v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

// Do the n bytes at p begin the data record's three-byte tag (n < 3: could
// they still)?
bool MatchesDataTag(const unsigned char* p, int n) {
  return std::memcmp(p, kDataRecord, static_cast<size_t>(std::min(n, 3))) == 0;
}

}  // namespace

// Payload and fixed overhead rounded up to a multiple of four, or 0 when no packet is possible.
// The 16-bit length field leaves out the start byte and itself, hence the 3: if n and the overhead
// make 37, the packet takes 40 bytes and its field says 37.
int ScanNpaPacketSize(int n) {
  if (n < 0) return 0;
  const long total = (static_cast<long>(n) + SCAN_NPA_OVERHEAD + 3) / 4 * 4;
  return total - 3 > 0xFFFF ? 0 : static_cast<int>(total);
}

bool WriteScanNpaPacket(const unsigned char* cmd, int n, unsigned char flag, unsigned char* out, int outSize) {
  const int total = ScanNpaPacketSize(n);
  if (total == 0 || !out || outSize < total || (n > 0 && !cmd)) return false;
  const int pad = total - (n + SCAN_NPA_OVERHEAD);
  cvn::ByteWriter w(out, static_cast<size_t>(total));
  w.u8(NPA_START_BYTE);
  w.u16be(static_cast<uint16_t>(total - 3));
  w.u8(flag);
  w.u8(SCAN_NPA_COMMAND);
  w.u8(SCAN_NPA_SUBCOMMAND);
  w.bytes(SCAN_NPA_SEQUENCE, sizeof SCAN_NPA_SEQUENCE);
  w.u8(SCAN_NPA_TRAILER_WORDS);
  // The 0 to 3 filler bytes stand ahead of the command, so their count has to precede them to show
  // where the command begins.
  w.u8(static_cast<uint8_t>(pad));
  for (int i = 0; i < pad; ++i) w.u8(0);
  w.bytes(cmd, static_cast<size_t>(n));
  for (int i = 0; i < SCAN_NPA_TRAILER_WORDS; ++i) w.bytes(SCAN_NPA_SEQUENCE, sizeof SCAN_NPA_SEQUENCE);
  // The position check ties the layout above to SCAN_NPA_OVERHEAD: a field added or removed here
  // without changing that constant makes every packet fail.
  return w.ok() && w.pos() == static_cast<size_t>(total);
}

// ---- ICommand ----

ICommand* ICommand::createCmdInstance(int version) {
  if (version == 401) return new (std::nothrow) Cmd401();
  if (version == 402) return new (std::nothrow) Cmd402();
  return new (std::nothrow) Cmd326();
}

int ICommand::setConfigReader(ConfigReader* reader) {
  log_debug("%s -> set config reader", kWho);
  if (!reader) return 2;
  // Only the pointer is kept, so the reader must stay valid for as long as commands are built from
  // it.
  pConfigReader = reader;
  return 0;
}

int ICommand::setCommandId(int id) {
  // iCmd indexes AIO_ESC_CMD without a further check in getCommand, so an id outside the table
  // becomes a cancel here.
  iCmd = id < 0 || id >= SCAN_CMD_COUNT ? SCAN_CMD_CANCEL : id;
  log_debug("%s -> set command id = %d", kWho, iCmd);
  return 0;
}

int ICommand::setNpa(int npa) {
  iNPA = npa > 0 ? 1 : 0;
  log_debug("%s -> set npa = %d", kWho, npa);
  return 0;
}

int ICommand::setVersion(int version) {
  iVer = version;
  log_debug("%s -> set version = %d", kWho, version);
  return 0;
}

int ICommand::setStripSize(int size) {
  iStrip = size;
  log_debug("%s -> set strip size = %d", kWho, size);
  return 0;
}

int ICommand::setStripMin(int size) {
  iStripMin = size;
  log_debug("%s -> set strip min = %d", kWho, size);
  return 0;
}

int ICommand::getNpa() {
  log_debug("%s -> get npa = %d", kWho, iNPA);
  return iNPA;
}

int ICommand::getCommandId() {
  log_debug("%s -> get command id", kWho);
  return iCmd;
}

int ICommand::getVersion() {
  log_debug("%s -> get version = %d", kWho, iVer);
  return iVer;
}

// The fallback stands in for a reader that was not set; a key the reader does not know is left to
// GetIntOption.
int ICommand::readInt(const char* key, int fallback) {
  return pConfigReader ? pConfigReader->GetIntOption(key) : fallback;
}

int ICommand::getPixelPerLine() {
  const int v = readInt("PIXELS_PER_LINE", 0);
  log_debug("%s -> Pixel Per Line = %d", kWho, v);
  return v;
}

int ICommand::getLines() {
  const int v = readInt("LINES", 0);
  log_debug("%s -> Lines = %d", kWho, v);
  return v;
}

int ICommand::getScanOffsetX() {
  const int v = readInt("SCANOFFSETX", 0);
  log_debug("%s -> Scan Offset X = %d", kWho, v);
  return v;
}

int ICommand::getScanOffsetY() {
  const int v = readInt("SCANOFFSETY", 0);
  log_debug("%s -> Scan Offset Y = %d", kWho, v);
  return v;
}

int ICommand::getCurrentDPI() {
  const int v = readInt("CURRENTDPI", 0);
  log_debug("%s -> Current DPI = %d", kWho, v);
  return v;
}

int ICommand::getCompression() {
  const int v = readInt("COMPRESSION", 0);
  log_debug("Command -> Compression = %d", v);
  return v;
}

int ICommand::getCompressionLevel() {
  const int v = readInt("COMPRESSIONLEVEL", 0);
  log_debug("Command -> Compression Level = %d", v);
  return v;
}

int ICommand::getFilter() {
  const int v = pConfigReader && pConfigReader->GetIntOption("PREVIEW") != 0 ? 4 : 3;
  log_debug("%s -> Filter = %d", kWho, v);
  return v;
}

int ICommand::getColorDepth() {
  // Only a setting of 3 passes through; other values, and having no reader, give 2.
  const int v = pConfigReader && pConfigReader->GetIntOption("COLORDEPTH") == 3 ? 3 : 2;
  log_debug("%s -> Color Depth = = %d", kWho, v);
  return v;
}

int ICommand::getSource() {
  const int option = readInt("SCAN_SOURCE", 1);
  log_debug("source ========================================== %d", option);
  // Options 2 and 3 map to codes 4 and 0; other values, and having no reader, end as 1.
  int code = 1;
  if (option == 2) code = 4;
  if (option == 3) code = 0;
  log_debug("source: %d", code);
  return code;
}

// On entry *len is the size of src, on success the size of the new packet, which the caller frees
// with delete[]. On failure neither output changes, and src stays with the caller in both cases.
int ICommand::addNPA(unsigned char** dest, const unsigned char* src, int* len) {
  log_debug("%s -> adding npa to command", kWho);
  if (!dest || !len) return 2;
  const int total = ScanNpaPacketSize(*len);
  if (total == 0) return 2;
  auto* packet = new (std::nothrow) unsigned char[static_cast<size_t>(total)];
  if (!packet) return 2;
  if (!WriteScanNpaPacket(src, *len, SCAN_NPA_FLAG, packet, total)) {
    delete[] packet;
    return 2;
  }
  *dest = packet;
  *len = total;
  return 0;
}

// Each call starts a record when none is in progress: the raw bytes either
// begin with the data record's header (taken out, its length field less the
// strip minimum is the payload to come) or are payload as they stand.
int ICommand::removeESC(DataBuffer* data) {
  log_debug("-> removing esc from data %d", iDataSize);
  if (!data) return 0;
  int raw = data->GetRawDataSize();
  // While a record is in progress its bytes are not searched for the tag, because image data may
  // well contain the same three bytes.
  if (iDataSize == 0 && raw > 0) {
    cvn::ByteReader in(data->GetRawDataPtr(), static_cast<size_t>(raw));
    if (MatchesDataTag(in.data(), raw)) {
      // Fewer than three bytes that may still become the tag, or a header
      // not yet whole: wait for more.
      if (raw < 3 || raw < iStrip) return 0;
      uint16_t length = 0;
      in.skip(4);
      in.u16le(length);
      // The length field also counts iStripMin bytes of the header: with a minimum of 2, a field
      // of 1002 announces 1000 payload bytes. A smaller field than the minimum would turn
      // iDataSize negative.
      if (length < iStripMin) {
        log_debug("-> record length %d below the strip minimum %d", length, iStripMin);
        return REMOVE_ESC_BROKEN;
      }
      iDataSize = length - iStripMin;
      data->ReplaceRawFront(iStrip, 0);
      raw -= iStrip;
    } else {
      // Untagged data counts as a record of exactly this size, so iDataSize is back at 0 below and
      // the next call looks for a tag again.
      iDataSize = raw;
    }
  }
  // A record may be longer than the block. With iDataSize 1000 and 600 raw bytes, 600 are marked
  // as processed and 400 remain due from later blocks.
  const int share = std::min(iDataSize, raw);
  data->SetProcessedDataSize(share);
  iDataSize -= share;
  // Asks for another round only if more than a bare header is left over; iStrip bytes or fewer
  // wait for a later call.
  return raw - share > iStrip ? 1 : 0;
}

// ---- Cmd326 ----

Cmd326::Cmd326() {
  setVersion(326);
  // The parameters fill offsets 8 to 31, which are the 24 bytes that the lock and start rows
  // announce.
  iCmdLen = 32;
}

void Cmd326::setCmdLen(int len) {
  log_debug(SL_METHOD_START);
  log_debug("Setting Command length: %d", len);
  iCmdLen = len;
  log_debug(SL_METHOD_END);
}

int Cmd326::getCommandId() { return ICommand::getCommandId(); }

int Cmd326::getCommand(unsigned char** out, int* len) {
  if (!out || !len) return 2;
  int length = SCAN_RECORD_SIZE;
  if (iCmd == SCAN_CMD_LOCK || iCmd == SCAN_CMD_START) {
    length = std::max<int>(iCmdLen, SCAN_RECORD_SIZE);
    // Lock and start drop what an earlier scan left unfinished; otherwise the old count would take
    // the first header of the new scan for payload.
    iDataSize = 0;
  }
  // The empty parentheses zero the array, so a byte that no later step writes goes out as 0.
  auto* work = new (std::nothrow) unsigned char[static_cast<size_t>(length)]();
  if (!work) return 2;
  std::memcpy(work, AIO_ESC_CMD[iCmd], SCAN_RECORD_SIZE);
  int result = 0;
  if (length > SCAN_RECORD_SIZE) result = appendData(work, length);
  if (result == 0 && getNpa() == 1) {
    result = addNPA(out, work, &length);
  } else if (result == 0) {
    *out = new (std::nothrow) unsigned char[static_cast<size_t>(length)];
    if (*out) {
      std::memcpy(*out, work, static_cast<size_t>(length));
    } else {
      result = 2;
    }
  }
  delete[] work;
  // length is the packet size here if addNPA ran, otherwise the plain size; the caller's *len
  // changes only on success.
  if (result == 0) *len = length;
  log_debug("return now %d", length);
  return result;
}

// Single-byte options keep just the low eight bits of their value. One resolution is read and
// stored twice, so the fields at 28 and 30 agree.
int Cmd326::appendData(unsigned char* cmd, int size) {
  log_debug("Command -> append selected options");
  if (!cmd || size < kParamBlockEnd) return 2;
  cmd[8] = static_cast<unsigned char>(getColorDepth());
  cmd[9] = static_cast<unsigned char>(getCompression());
  cmd[10] = static_cast<unsigned char>(getCompressionLevel());
  cmd[11] = static_cast<unsigned char>(getFilter());
  PutLe32(cmd + 12, getPixelPerLine());
  PutLe32(cmd + 16, getLines());
  PutLe32(cmd + 20, getScanOffsetX());
  PutLe32(cmd + 24, getScanOffsetY());
  const int dpi = getCurrentDPI();
  PutLe16(cmd + 28, dpi);
  PutLe16(cmd + 30, dpi);
  return 0;
}

// ---- Cmd401 ----

Cmd401::Cmd401() {
  setVersion(401);
  // Bytes to cut from the front of a record, and how many of them its length field includes. The
  // two differ by 8 here and in Cmd402 (31 and 23), so the field counts what follows the first
  // eight bytes.
  setStripSize(10);
  setStripMin(2);
  setCmdLen(kCmd401Len);
}

int Cmd401::getCommand(unsigned char** out, int* len) { return Cmd326::getCommand(out, len); }

int Cmd401::appendData(unsigned char* cmd, int size) {
  if (!cmd || size < kCmd401Len) return 2;
  // The result needs no test: the size check above asks for more bytes than the base version does.
  Cmd326::appendData(cmd, size);
  cmd[32] = static_cast<unsigned char>(getSource());
  cmd[33] = 0;
  // The table row announces 24 parameter bytes. This form carries two more, so the length byte has
  // to be replaced after the row was copied.
  cmd[4] = kCmd401Len - SCAN_RECORD_SIZE;
  log_debug("%s -> append selected options", kWho);
  return 0;
}

// ---- Cmd402 ----

Cmd402::Cmd402() {
  setVersion(402);
  setStripSize(31);
  setStripMin(23);
  setCmdLen(kCmd402Len);
}

int Cmd402::getCommand(unsigned char** out, int* len) { return Cmd326::getCommand(out, len); }

int Cmd402::appendData(unsigned char* cmd, int size) {
  log_debug(SL_POS "command ID: %d", SL_WHERE, iCmd);
  log_debug(SL_POS "append selected options", SL_WHERE);
  if (!cmd || size < kCmd402Len) return 2;
  Cmd326::appendData(cmd, size);
  static constexpr unsigned char kTail[] = {0x01, 0x01, 0x01, 0x00, 0x80, 0x00, 0x80, 0x01, 0x02};
  cmd[32] = static_cast<unsigned char>(getSource());
  cmd[33] = 0;
  // Nine fixed bytes fill offsets 34 to 42 and so end exactly at kCmd402Len.
  std::memcpy(cmd + 34, kTail, sizeof kTail);
  cmd[4] = kCmd402Len - SCAN_RECORD_SIZE;
  PutLe16(cmd + 30, getCurrentDPI());
  return 0;
}

// Adds to *bytesRead without clearing it, so the caller sets the starting value. Returns 0 when
// the block is used up as far as possible and 15 when a record cannot be right.
int StripScanData(ICommand& cmd, DataBuffer& raw, DataBuffer& out, int* bytesRead) {
  int again = 0;
  do {
    again = cmd.removeESC(&raw);
    if (again == ICommand::REMOVE_ESC_BROKEN) {
      cmd.log_debug(" -> scan-data record shorter than its header: image ends");
      return 15;
    }
    const int processed = raw.GetProcessedDataSize();
    // One block may hold several short records. Each round moves the share of one record to out,
    // which brings the next header to the front for removeESC.
    if (processed > 0) *bytesRead += raw.GetProcessedData(&out, processed);
  } while (again == 1);
  return 0;
}

int WriteCommandBytes(ICommand& cmd, int id, ICommunication& write) {
  cmd.setCommandId(id);
  // Starting from null lets the failure path call delete[] even when getCommand stored nothing.
  unsigned char* bytes = nullptr;
  int length = 0;
  if (cmd.getCommand(&bytes, &length) != 0) {
    delete[] bytes;
    cmd.log_debug(" -> invalid command");
    return COMM_INVALID_COMMAND;
  }
  cmd.hex_dump(bytes, length);
  const int written = write.Write(bytes, length);
  delete[] bytes;
  if (written != COMM_SUCCESS) {
    cmd.log_debug(" -> unable to write command");
    return COMM_WRITE_FAILED;
  }
  return COMM_SUCCESS;
}
