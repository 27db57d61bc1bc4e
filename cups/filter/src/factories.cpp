/*
 * Loads the device and job engine libraries from the install root and reaches their objects
 * through exported C functions. Both factories open their libraries in the constructor and keep
 * the handles; later calls look their symbol up again through entry. A library that did not load
 * leaves a null handle, which entry turns into a null function, so the calls answer null, 0 or
 * PE_JOB_FAILED. An object made by a create call goes back through the matching delete call, so
 * the library that made it also disposes of it.
 */
#include "filter/factories.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "devcomm/hostdev.h"
#include "filterlog.h"
#include "jobengine/printengineif.h"

namespace {
const char* const kSrc = "factories.cpp";

// RTLD_GLOBAL offers the library's symbols to those loaded after it. With RTLD_LAZY a missing
// function shows up at its first call, not here.
void* loadGlobal(const std::string& path) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (dlerror() != nullptr && handle) handle = nullptr;
  return handle;
}

// The entry point `name` of `handle`, looked up afresh; null when missing.
template <typename F>
F entry(void* handle, const char* name) {
  if (!handle) return nullptr;
  // Clears any older error, so the check after dlsym concerns this lookup alone.
  dlerror();
  void* address = dlsym(handle, name);
  if (dlerror() != nullptr || !address) return nullptr;
  return reinterpret_cast<F>(address);
}
}  // namespace

// Drops the last two components of the executable's path: /opt/x/bin/tool gives /opt/x. An empty
// result means no root was found; /bin/tool also gives it, as nothing stands before the first
// slash.
std::string installRoot() {
  char path[1024] = {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%i/exe", static_cast<int>(getpid()));
  // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
  if (readlink(link, path, sizeof path - 1) <= 0) return std::string();
  std::string exe(path);
  const size_t bin = exe.rfind('/');
  if (bin == std::string::npos || bin == 0) return std::string();
  const size_t root = exe.rfind('/', bin - 1);
  if (root == std::string::npos) return std::string();
  return exe.substr(0, root);
}

HDCFactory::HDCFactory(const std::string& root) {
  FLOG(SLOG_LEVEL_WRN, "discovered path is %s", root.c_str());
  if (root.empty()) return;
  mNPAHandle = loadGlobal(root + "/lib/libdevproto.so");
  if (!mNPAHandle) {
    FLOG(SLOG_LEVEL_ERR, "npalib not loaded");
    return;
  }
  // Global binding lets libhostdev resolve the packet builders of libdevproto.
  mHDCHandle = loadGlobal(root + "/lib/libhostdev.so");
  if (!mHDCHandle) {
    FLOG(SLOG_LEVEL_ERR, "hdc not loaded");
    // Leaves both handles null, so a half-loaded pair is not taken for a usable one.
    mNPAHandle = nullptr;
    return;
  }
  FLOG(SLOG_LEVEL_WRN, "hdc loaded successfully");
}

HDCIF* HDCFactory::createHDC(IOAdapterIF* adapter) {
  auto create = entry<hdc_createInstance_t>(mHDCHandle, "hdc_createInstance");
  return create ? create(adapter) : nullptr;
}

DevicePropertiesIF* HDCFactory::createDeviceProperties() {
  auto create = entry<hdc_createInstanceDeviceProperties_t>(mHDCHandle, "hdc_createInstanceDeviceProperties");
  if (!create) {
    FLOG(SLOG_LEVEL_ERR, "createDeviceProperties: dlsym failed");
    return nullptr;
  }
  return create();
}

// Returns 1 once the library's function was called, 0 when it was not found and the object stays
// as it was.
int HDCFactory::deleteHDC(HDCIF* device) {
  auto remove = entry<hdc_deleteInstance_t>(mHDCHandle, "hdc_deleteInstance");
  if (!remove) return 0;
  remove(device);
  return 1;
}

int HDCFactory::deleteDeviceProperties(DevicePropertiesIF* properties) {
  auto remove = entry<hdc_deleteInstanceDeviceProperties_t>(mHDCHandle, "hdc_deleteInstanceDeviceProperties");
  if (!remove) return 0;
  remove(properties);
  return 1;
}

PEFactory::PEFactory(const std::string& root) {
  if (root.empty()) return;
  mPEHandle = loadGlobal(root + "/lib/libjobrunner.so");
  if (!mPEHandle)
    FLOG(SLOG_LEVEL_ERR, "mPEHandle = 0");
  else
    FLOG(SLOG_LEVEL_WRN, "handle is successfully created");
}

PrintEngineIF* PEFactory::createPE(JobSettings* job, PrintingOptions* options, HDCIF* device,
                                   DevicePropertiesIF* properties) {
  if (!mPEHandle) {
    FLOG(SLOG_LEVEL_ERR, "mPEHandle == 0");
    return nullptr;
  }
  auto create = entry<pe_createInstance_t>(mPEHandle, "pe_createInstance");
  if (!create) {
    FLOG(SLOG_LEVEL_ERR, "createPE : dlsym NOT OK");
    return nullptr;
  }
  PrintEngineIF* engine = create(job, options, device, properties);
  FLOG(SLOG_LEVEL_WRN, engine ? "instance created" : "PE instance not created");
  return engine;
}

int PEFactory::deletePE(PrintEngineIF* engine) {
  auto remove = entry<pe_deleteInstance_t>(mPEHandle, "pe_deleteInstance");
  if (!remove) return 0;
  remove(engine);
  return 1;
}

// Call this before deletePE, as it needs the live engine. A missing entry point counts as a failed
// job.
int PEFactory::getJobResult(PrintEngineIF* engine) {
  auto result = entry<pe_getJobResult_t>(mPEHandle, "pe_getJobResult");
  return result ? result(engine) : PE_JOB_FAILED;
}
