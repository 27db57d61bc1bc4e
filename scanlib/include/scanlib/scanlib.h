// The scanner handle: one object per scanner a SANE front end has opened.
// It ties the transport, the model's feature file, the command object, the
// backend's SANE configuration and the image pipeline together: open and
// learn the device's properties, check each scan's window and source, wake,
// lock and start, pull image data through decoding, interleaving and the
// manipulation chain into the caller's buffer, cancel, drain and unlock.
//
// Results are in the numbering of the SANE status codes (ScanStatus); the
// scanner listing adds 17.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>

#include "scanlib/clogger.h"

class ConfigReader;
class DataBuffer;
class DeCompHandler;
class ICommand;
class ICommunication;
class ImageData;
class InterleaveHandler;
class RawDataHandler;
class SaneConfReader;

enum ScanStatus : int {
  SL_STATUS_GOOD = 0,
  SL_STATUS_UNSUPPORTED = 1,
  SL_STATUS_CANCELLED = 2,
  SL_STATUS_DEVICE_BUSY = 3,
  SL_STATUS_INVAL = 4,
  SL_STATUS_EOF = 5,
  SL_STATUS_JAMMED = 6,
  SL_STATUS_NO_DOCS = 7,
  SL_STATUS_IO_ERROR = 9,
  SL_STATUS_NO_MEM = 10,
  SL_STATUS_NO_CONF = 17,
};

class ScanLib : public CLogger {
 public:
  enum : int { kPathSize = 128, kFlushSize = 32768 };

  ScanLib();
  ~ScanLib();
  ScanLib(const ScanLib&) = delete;
  ScanLib& operator=(const ScanLib&) = delete;

  int Open(const char* devicename);
  int LoadScanDeviceProperties();
  int CheckScanSettings();
  int Start();
  int AcquireImage(unsigned char* data, int max_length, int* length);
  int AcquireImage(unsigned char* data, int* length);
  int Cancel();
  int CancelAndFlush();
  int Unlock();
  int MapToSLSTATUS(int status, int command);

  // The backend's SANE configuration file, found by the name the front end
  // loaded the backend under (libsane-X.so.1 reads X.conf): the first
  // directory of SANE_CONFIG_DIR that holds X.conf, else /etc/sane.d/.
  // Empty when the backend was not loaded from a libsane- file.
  static void GetBackendName(char* path, int size);
  static int GetScanners(char*** names, int* count);
  // Stands in for the file the backend was loaded from (tests run the
  // handle linked into a test program); null restores the lookup.
  static void SetLoadedFrom(const char* path);

  int GetIntValue(const char* key);
  bool SetIntValue(const char* key, int value);
  double GetDoubleValue(const char* key);
  bool SetDoubleValue(const char* key, double value);
  const char* GetStringValue(const char* key);
  bool SetStringValue(const char* key, const char* value);

  void SetIO(ICommunication* comm);
  void SetComm(ICommand* cmd);

  // A front end may cancel from a signal handler while a read of this
  // handle is under way (scanimage does on SIGINT). The read then only
  // learns of it: it stops after the message in hand, and the cancel, the
  // drain and the unlock run when the read has returned, never on top of it.
  void BeginRead() { reading = 1; }
  // True when a cancel came in during the read.
  bool EndRead() {
    reading = 0;
    const bool requested = cancelRequested != 0;
    cancelRequested = 0;
    return requested;
  }
  // Async-signal-safe during a read; otherwise the caller cancels at once.
  bool DeferCancel() {
    if (!reading) return false;
    cancelRequested = 1;
    return true;
  }

  int GetAcquireImageStatus() const { return AcquireImageStatus; }
  int GetScanInProgress() const { return ScanInProgress; }
  ICommunication* GetIO() const { return pComm; }
  ImageData* GetImage() const { return Image; }

 private:
  int command(int id);
  void markDeviceEdits();
  bool PageFits() const;
  static int ImageReadStatus(int result);
  bool TakeScanData();
  int64_t PageBytes() const;
  void AbandonPage();
  void DrainImage();

  ConfigReader* pCfgReader = nullptr;
  DataBuffer* Buffer = nullptr;
  DeCompHandler* MyDecompressor = nullptr;
  ICommand* pCmd = nullptr;
  ICommunication* pComm = nullptr;
  ImageData* Image = nullptr;
  RawDataHandler* ImageHandler = nullptr;
  InterleaveHandler* Interleaver = nullptr;
  SaneConfReader* pSaneConfReader = nullptr;
  int AcquireImageStatus = 0;
  int ScanInProgress = 0;
  int linesRead = 0;
  volatile std::sig_atomic_t reading = 0;
  volatile std::sig_atomic_t cancelRequested = 0;
  // The transport keeps the device name it was given: it lives here.
  std::unique_ptr<char[]> deviceName;
  std::unique_ptr<class CResponse> reply;
};
