// The scanner's panel as the scan-button daemon meets it: the answers to
// the daemon's monitor commands (command set 420, NPA-wrapped with flag 0),
// the application list it receives, the request the user's pick sends
// back, and the hiddev events of a button press.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scannersim {

enum : int { kPanelCommands = 12 };

// How the panel answers one monitor command id (0-11).
struct PanelReplySpec {
  bool silent = false;   // no answer at all
  int shortLen = -1;     // the answer cut to this many bytes
  bool unknown = false;  // an answer the command set does not know (ESC 'X')
  int lateId = -1;       // first an answer to this command id
  int delayMs = 0;       // ready only after this long
};

struct PanelSpec {
  // The scan parameters the user chose (answer to command 6).
  int scanRes = 0x34;  // scan size high four bits, resolution low four bits
  int button1 = 0, button2 = 0x01, overwrite = 0, fileType = 0, light = 0, reprint = 0, twoSide = 0,
      quality = 0, paper = 0, content = 0, resize = 0, copies = 1;
  std::string app;         // the picked application (sent as UTF-16LE)
  int payloadLength = -1;  // declared payload length; -1: the real one
  int nameLength = -1;     // declared name length n; -1: the real one
  // The workflow (answer to command 9).
  int workflowId = 2;
  std::string url;
  int urlField = -1;  // declared m; -1: the URL and its terminator
  // Sent after the unlock that follows an application list: the request
  // of the user's pick (8 bytes, 01 01 ... for a report-type-1 request).
  std::vector<uint8_t> pick;
  PanelReplySpec replies[kPanelCommands];
};

// One monitor command as the panel received it.
struct PanelCommand {
  int id = -1;                    // 0-11 by its record
  int status = -1;                // byte 9 of a workflow status (id 10)
  std::vector<uint8_t> record;    // without the NPA wrapping
  std::vector<std::string> apps;  // the names of an application list (id 2)
};

// The class letter and code of monitor command `id` (0-11).
bool PanelCommandCode(int id, uint8_t& letter, uint8_t& code);
// The id of a monitor record, or -1.
int PanelCommandId(const std::vector<uint8_t>& record);

std::vector<uint8_t> ScanParametersAnswer(const PanelSpec& panel);
std::vector<uint8_t> WorkflowAnswer(const PanelSpec& panel);
// The names an application-list frame carries; false when it is malformed.
bool DecodeAppList(const std::vector<uint8_t>& frame, std::vector<std::string>& names);

// The seven hiddev events (8 bytes each: usage code, value; host order) of
// a device request: request byte 0 = 1 sets byte 3 of the first usage
// code; request bytes 1-7 are the low bytes of the seven values.
std::vector<uint8_t> HidEvents(const uint8_t request[8]);

}  // namespace scannersim
