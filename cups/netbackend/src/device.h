// One discovered printer: MAC address, IP address, model and manufacturer,
// kept as the shared discovery record.
#pragma once

#include <string>

#include "devcomm/discovery.h"

class Device {
 public:
  Device() = default;
  explicit Device(const cvn::discovery::Answer& answer) : mRecord(answer) {}

  std::string& getMACAddr() { return mRecord.mac; }
  std::string& getIP() { return mRecord.ip; }
  std::string& getModel() { return mRecord.model; }
  std::string& getManufacturer() { return mRecord.manufacturer; }
  void setMACAddr(const std::string& v) { mRecord.mac = v; }
  void setIP(const std::string& v) { mRecord.ip = v; }
  void setModel(const std::string& v) { mRecord.model = v; }
  void setManufacturer(const std::string& v) { mRecord.manufacturer = v; }
  cvn::discovery::Answer& record() { return mRecord; }

 private:
  cvn::discovery::Answer mRecord;
};
