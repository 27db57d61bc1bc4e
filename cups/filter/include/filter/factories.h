// The libraries the filter loads from its install root (the parent of the
// folder its program lies in): libdevproto then libhostdev for the device,
// libjobrunner for the engine. Entry points are looked up at every call;
// objects a library made are deleted only through it. Neither library is
// ever unloaded.
#pragma once

#include <string>

class DevicePropertiesIF;
class HDCIF;
class IOAdapterIF;
class JobSettings;
class PrintingOptions;
class PrintEngineIF;

// The install root of the running program: the parent of its executable's
// folder; empty when it cannot be found.
std::string installRoot();

class HDCFactory {
 public:
  explicit HDCFactory(const std::string& root = installRoot());
  bool loaded() const { return mHDCHandle != nullptr; }
  HDCIF* createHDC(IOAdapterIF* adapter);
  DevicePropertiesIF* createDeviceProperties();
  int deleteHDC(HDCIF* device);
  int deleteDeviceProperties(DevicePropertiesIF* properties);

 private:
  void* mNPAHandle = nullptr;
  void* mHDCHandle = nullptr;
};

class PEFactory {
 public:
  explicit PEFactory(const std::string& root = installRoot());
  bool loaded() const { return mPEHandle != nullptr; }
  PrintEngineIF* createPE(JobSettings* job, PrintingOptions* options, HDCIF* device, DevicePropertiesIF* properties);
  int deletePE(PrintEngineIF* engine);
  // The engine's PrintJobResult; failed when the entry point is missing.
  int getJobResult(PrintEngineIF* engine);

 private:
  void* mPEHandle = nullptr;
};
