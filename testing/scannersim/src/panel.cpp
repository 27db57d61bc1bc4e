/*
 * Builds and decodes the monitor records exchanged with the daemon, and turns an eight-byte
 * request into HID events. One table ties each command id to its class letter and code; lookups
 * run both ways over it, and the application-list decoder uses one to check that it was given the
 * right record. The answer builders compute their length fields from the data unless the spec
 * holds a non-negative override. Nothing here keeps state between calls.
 */
#include "scannersim/panel.h"

#include <cstring>

namespace scannersim {

namespace {

// The monitor commands by id: class letter and code.
struct Code {
  uint8_t letter;
  uint8_t code;
};
// The position is the id, so the order must stay. These ids are not those of the scan commands in
// scanner.cpp: {'S', 0x0F} is 11 here and 0 there.
constexpr Code kCodes[kPanelCommands] = {{'S', 0x05}, {'S', 0x06}, {'S', 0x07}, {'D', 0x02},
                                         {'D', 0x03}, {'S', 0x0A}, {'S', 0x0B}, {'S', 0x0C},
                                         {'D', 0x04}, {'G', 0x01}, {'G', 0x02}, {'S', 0x0F}};

void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool PanelCommandCode(int id, uint8_t& letter, uint8_t& code) {
  if (id < 0 || id >= kPanelCommands) return false;
  letter = kCodes[id].letter;
  code = kCodes[id].code;
  return true;
}

int PanelCommandId(const std::vector<uint8_t>& record) {
  if (record.size() < 8 || record[0] != 0x1B) return -1;
  for (int id = 0; id < kPanelCommands; ++id) {
    if (record[1] == kCodes[id].letter && record[2] == kCodes[id].code) return id;
  }
  return -1;
}

std::vector<uint8_t> ScanParametersAnswer(const PanelSpec& p) {
  std::vector<uint8_t> payload = {
      static_cast<uint8_t>(p.scanRes), 0, 0, static_cast<uint8_t>(p.button1), static_cast<uint8_t>(p.button2),
      static_cast<uint8_t>(p.overwrite), static_cast<uint8_t>(p.fileType), static_cast<uint8_t>(p.light),
      static_cast<uint8_t>(p.reprint), static_cast<uint8_t>(p.twoSide), static_cast<uint8_t>(p.quality),
      static_cast<uint8_t>(p.paper), static_cast<uint8_t>(p.content), static_cast<uint8_t>(p.resize),
      static_cast<uint8_t>(p.copies)};
  // The name length counts characters, while each one takes two bytes: "scan" gives 4, then 8 name
  // bytes, and a payload of 15 + 2 + 8 = 25 bytes.
  PutLe16(payload, p.nameLength >= 0 ? static_cast<uint32_t>(p.nameLength) : static_cast<uint32_t>(p.app.size()));
  for (const char c : p.app) {
    payload.push_back(static_cast<uint8_t>(c));
    payload.push_back(0);
  }
  std::vector<uint8_t> answer = {0x1B, 'S', 0x0B, 0};
  PutLe16(answer, p.payloadLength >= 0 ? static_cast<uint32_t>(p.payloadLength)
                                       : static_cast<uint32_t>(payload.size()));
  answer.push_back(0x80);
  answer.push_back(0);
  answer.insert(answer.end(), payload.begin(), payload.end());
  return answer;
}

std::vector<uint8_t> WorkflowAnswer(const PanelSpec& p) {
  std::vector<uint8_t> answer = {0x1B, 'G', 0x01, 0, 0, 0, 0, static_cast<uint8_t>(p.workflowId)};
  // The extra 1 counts the closing zero pushed below.
  PutLe16(answer, p.urlField >= 0 ? static_cast<uint32_t>(p.urlField) : static_cast<uint32_t>(p.url.size() + 1));
  answer.insert(answer.end(), p.url.begin(), p.url.end());
  answer.push_back(0);
  return answer;
}

// On false, names may still hold the entries decoded before the error. One name "ab" makes a frame
// of 17 + 3 + 4 = 24 bytes with 16 in its length field.
bool DecodeAppList(const std::vector<uint8_t>& frame, std::vector<std::string>& names) {
  names.clear();
  if (frame.size() < 17 || PanelCommandId(frame) != 2) return false;
  if (static_cast<size_t>(frame[4] | (frame[5] << 8)) != frame.size() - 8) return false;
  for (size_t i = 8; i < 14; ++i) {
    if (frame[i] != 0) return false;
  }
  if (frame[14] != 1 || frame[15] != 1) return false;
  size_t at = 17;
  for (int i = 0; i < frame[16]; ++i) {
    if (at + 3 > frame.size() || frame[at] != i + 1) return false;
    const size_t units = static_cast<size_t>(frame[at + 1] | (frame[at + 2] << 8));
    at += 3;
    // The length is in bytes, two to a character, so an odd value cannot be a name.
    if (units % 2 || at + units > frame.size()) return false;
    std::string name;
    for (size_t k = 0; k < units; k += 2) {
      if (frame[at + k + 1] != 0) return false;
      name.push_back(static_cast<char>(frame[at + k]));
    }
    names.push_back(name);
    at += units;
  }
  return at == frame.size();
}

std::vector<uint8_t> HidEvents(const uint8_t request[8]) {
  std::vector<uint8_t> events(7 * 8, 0);
  for (int i = 0; i < 7; ++i) {
    uint32_t usage = 0x00FF0000u | static_cast<uint32_t>(i + 1);
    // Bit 24 is set in the first event alone: with request[0] of 1 its usage is 0x01FF0001,
    // otherwise 0x00FF0001.
    if (i == 0 && request[0] == 1) usage |= 0x01000000u;
    const uint32_t value = request[i + 1];
    std::memcpy(&events[8 * i], &usage, 4);
    std::memcpy(&events[8 * i + 4], &value, 4);
  }
  return events;
}

}  // namespace scannersim
