// One discovered printer: MAC address, IP address, model and manufacturer.
#pragma once

#include <string>

#include "devcomm/discovery.h"

class Device {
 public:
  Device() = default;
  // The record of a checked answer.
  explicit Device(const cvn::discovery::Answer& answer)
      : mMac(answer.mac), mIp(answer.ip), mModel(answer.model), mManufacturer(answer.manufacturer) {}

  std::string& getMACAddr() { return mMac; }
  std::string& getIP() { return mIp; }
  std::string& getModel() { return mModel; }
  std::string& getManufacturer() { return mManufacturer; }
  void setMACAddr(const std::string& v) { mMac = v; }
  void setIP(const std::string& v) { mIp = v; }
  void setModel(const std::string& v) { mModel = v; }
  void setManufacturer(const std::string& v) { mManufacturer = v; }

 private:
  std::string mMac, mIp, mModel, mManufacturer;
};
