// One network scanner as its discovery answer describes it.
#pragma once

#include <string>

#include "scanlib/clogger.h"

// Holds a scanner's addresses, names and ids as plain values: the setters store what they get
// unchecked, and making the texts safe for a device name is left to NetComm::MakeDeviceName.
class NValueObjects : public CLogger {
 public:
  void setIp(const std::string& s) { sIp = s; }
  void setMac(const std::string& s) { sMac = s; }
  void setModel(const std::string& s) { sModel = s; }
  void setManufacturer(const std::string& s) { sManufacturer = s; }
  void setVid(unsigned int v) { iVid = v; }
  void setPid(unsigned int v) { iPid = v; }
  // This refers to the string inside the object, so it ends with the object and shows what a later
  // set stores.
  const std::string& getIp() const { return sIp; }
  const std::string& getMac() const { return sMac; }
  const std::string& getModel() const { return sModel; }
  const std::string& getManufacturer() const { return sManufacturer; }
  unsigned int getVid() const { return iVid; }
  unsigned int getPid() const { return iPid; }

 private:
  std::string sIp;
  std::string sMac;
  std::string sModel;
  std::string sManufacturer;
  unsigned int iVid = 0;
  unsigned int iPid = 0;
};
