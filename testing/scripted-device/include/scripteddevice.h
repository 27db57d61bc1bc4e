// A scripted device for the job engine's tests and tools: an HDCIF that
// records every operation and answers scripted results, with device,
// cartridge and ink-tank property objects whose values a test sets.
//
// Print data: sendPrintData answers the next scripted result (or what a
// handler decides) and keeps the bytes of every block it answered with 0.
// It may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devcomm/deviceproperties.h"
#include "devcomm/hdcevent.h"
#include "devcomm/hdcif.h"

namespace scripted {

using Bytes = std::vector<unsigned char>;

// What one cartridge slot reports.
struct CartSpec {
  int type = 0;
  int status = 0;  // 32: missing
  unsigned printheadId = 0;
  int authenticity = 0;
  Bytes coco;  // printhead colour-correction data
  struct Tank {
    int level;
    int color;
  };
  std::vector<Tank> tanks;
};

class Tank : public TankLevelIF {
 public:
  Tank(int level, int color) : mLevel(level), mColor(color) {}
  int getLevel() override { return mLevel; }
  int getColor() override { return mColor; }

 private:
  int mLevel;
  int mColor;
};

// A cartridge object as getCart hands it out: it owns its colour-correction
// bytes and tanks, so they go with it. Live objects are counted.
class Cart : public CartPropertiesIF {
 public:
  explicit Cart(const CartSpec& spec);
  ~Cart() override;
  int getType() override { return mSpec.type; }
  int getAuthenticity() override { return mSpec.authenticity; }
  int getAlignIndicator() override { return 0; }
  unsigned int getPrintheadID() override { return mSpec.printheadId; }
  unsigned char* getCoCo(unsigned int& size) override;
  unsigned int getPartNumber() override { return 0; }
  int getEndOfLife() override { return 0; }
  int getPhysicalSlot() override { return 0; }
  int getCartridgeStatus() override { return mSpec.status; }
  int getNumOfTanks() override { return static_cast<int>(mTanks.size()); }
  TankLevelIF* getTankLevel(unsigned int index) override;

  static int live() { return sLive.load(); }

 private:
  CartSpec mSpec;
  std::vector<Tank*> mTanks;
  static std::atomic<int> sLive;
};

// Device properties: every unsigned or int value is looked up by its
// getter's name ("getCMYKHorizontalAlignment", "getColorPlanes" ...), 0 when
// not set; cartridges by slot.
class DeviceProperties : public DevicePropertiesIF {
 public:
  void set(const std::string& getter, unsigned value);
  void setCart(unsigned slot, const CartSpec& spec);
  void removeCart(unsigned slot);
  unsigned long cartsMade() const { return mCartsMade.load(); }

  unsigned int getPrinterIdentifier() override { return value("getPrinterIdentifier"); }
  unsigned int getPrinterStatus() override { return value("getPrinterStatus"); }
  unsigned char* getPrinterAlertStatus() override { return nullptr; }
  unsigned int getPrinterProductIdentifier() override { return value("getPrinterProductIdentifier"); }
  unsigned int getPrintheadTech() override { return value("getPrintheadTech"); }
  int getNumOfCarts() override;
  CartPropertiesIF* getCart(unsigned int slot) override;
#define SCRIPTED_VALUE(name) \
  unsigned int name() override { return value(#name); }
  SCRIPTED_VALUE(getCMYKHorizontalAlignment)
  SCRIPTED_VALUE(getCMYKVerticalAlignment)
  SCRIPTED_VALUE(getDraftBlackBidiAlignment)
  SCRIPTED_VALUE(getDraftColorNearBidiAlignment)
  SCRIPTED_VALUE(getBlackBidiAlignment)
  SCRIPTED_VALUE(getColorNearBidiAlignment)
  SCRIPTED_VALUE(getPhotoNearBidiAlignment)
  SCRIPTED_VALUE(getColorVerticalBidiAlignment)
  SCRIPTED_VALUE(getColorFarBidiAlignment)
  SCRIPTED_VALUE(getPhotoFarBidiAlignment)
  SCRIPTED_VALUE(getPhotoVerticalBidiAlignment)
  SCRIPTED_VALUE(getCyanColorSkewAlignment)
  SCRIPTED_VALUE(getMagentaNormalBidiAlignment)
  SCRIPTED_VALUE(getYellowNormalBidiAlignment)
  SCRIPTED_VALUE(getColorPrintheadHeightAlignment)
  SCRIPTED_VALUE(getPhotoBlackSkewAlignment)
  SCRIPTED_VALUE(getCyanBestAlignment)
  SCRIPTED_VALUE(getMagentaBestAlignment)
  SCRIPTED_VALUE(getYellowBestAlignment)
  SCRIPTED_VALUE(getBlackBestAlignment)
  SCRIPTED_VALUE(getPhotoCyanBestAlignment)
  SCRIPTED_VALUE(getPrinterAlignmentBlackSkewAdjustment)
  SCRIPTED_VALUE(getPrinterAlignmentBlackSkewActivatorPattern)
  SCRIPTED_VALUE(getFrontTrayPaperType)
  SCRIPTED_VALUE(getRearTrayPaperType)
  SCRIPTED_VALUE(getActivePaperTray)
  SCRIPTED_VALUE(getDuplexerSupport)
  SCRIPTED_VALUE(getSecondTraySupport)
  SCRIPTED_VALUE(getDuplexButtonState)
  SCRIPTED_VALUE(getPaperPath)
  SCRIPTED_VALUE(getPrintheadStatus)
  SCRIPTED_VALUE(getTotalPagesPrinted)
#undef SCRIPTED_VALUE
  int getColorPlanes() override { return static_cast<int>(value("getColorPlanes")); }
  // Cartridge-type rules of the device library.
  bool isBlack(unsigned int type) override;
  bool isColor(unsigned int type, int& colorType) override;
  bool isPhoto(unsigned int type) override;
  bool isCartMissing(unsigned int status) override { return status == 32; }
  bool isCartInvalid(unsigned int) override { return false; }
  bool isCartAuthenticationFailure(unsigned int) override { return false; }
  // Ink levels land in the cartridges' tanks of that colour.
  void updateBlackInkLevels(DevicePropertiesIF* target, int level) override;
  void updateCyanInkLevels(DevicePropertiesIF* target, int level) override;
  void updateMagentaInkLevels(DevicePropertiesIF* target, int level) override;
  void updateYellowInkLevels(DevicePropertiesIF* target, int level) override;
  void updateTricolorInkLevels(DevicePropertiesIF* target, int level) override;
  int getPropertyLength(int) override { return 0; }
  unsigned char* getPropertyData(int) override { return nullptr; }
  unsigned int getPropertyValue(int) override { return 0; }

 private:
  unsigned value(const char* getter) const;
  void updateTanks(DevicePropertiesIF* target, int color, int level);

  mutable std::mutex mMutex;
  std::map<std::string, unsigned> mValues;
  std::map<unsigned, CartSpec> mCarts;
  std::atomic<unsigned long> mCartsMade{0};
};

// The device. Every operation is written to calls() as its name and
// arguments ("lock 1 4 0 0 2 3 1 9"); each answers the next result scripted
// for its name, else 0.
class Device : public HDCIF {
 public:
  // Decides the answer to one print-data block; the bytes are kept when it
  // answers 0.
  using PrintDataHandler = std::function<int(const unsigned char* data, int length)>;

  // Results for the next calls of `operation`, in order.
  void script(const std::string& operation, std::initializer_list<int> results);
  void setPrintDataHandler(PrintDataHandler handler);
  // Off: accepted blocks are counted but their bytes not kept.
  void setKeepBytes(bool keep) { mKeepBytes = keep; }
  void setJobId(short id) { mJobId = id; }
  void setPaperStatus(unsigned char status) { mPaperStatus = status; }
  // Delivers an event to the attached listener, as the reader thread would.
  void raise(const HDCEvent& event);
  // Calls of `operation` wait, as for a printer that never answers, until
  // abortWaits; then they answer HDC_FAILED (so do later ones).
  void hangUntilAborted(const std::string& operation);
  bool aborted() const { return mAborted.load(); }

  std::vector<std::string> calls() const;
  // The bytes of every block answered with 0, in order.
  Bytes received() const;
  // Sizes of the blocks answered with 0.
  std::vector<int> blocks() const;
  // Print-data calls, answered or refused.
  unsigned long sends() const { return mSends.load(); }
  // Waits until `n` print-data calls were made; false after `ms`.
  bool waitForSends(unsigned long n, unsigned ms) const;

  void attachEventListener(EventListener* listener) override;
  HDCResult open() override { return answer("open"); }
  HDCResult openHBN3() override { return answer("openHBN3"); }
  HDCResult cancelJob() override { return answer("cancelJob"); }
  HDCResult close() override { return answer("close"); }
  HDCResult closeHBN3() override { return answer("closeHBN3"); }
  HDCResult powerSaveOn() override { return answer("powerSaveOn"); }
  HDCResult powerOn() override { return answer("powerOn"); }
  HDCResult powerOff() override { return answer("powerOff"); }
  HDCResult dataLoopBack() override { return answer("dataLoopBack"); }
  HDCResult lock(unsigned char jobType, unsigned char colorPlanes, unsigned char maxWidth1, unsigned char maxWidth2,
                 unsigned char quality, unsigned char mediaType, unsigned char paperTray,
                 unsigned char paperSize) override;
  HDCResult unLock() override { return answer("unLock"); }
  HDCResult startJob(short& jobId) override;
  HDCResult endJob(short jobId) override;
  HDCResult registerForAlerts() override { return answer("registerForAlerts"); }
  HDCResult unRegisterForAlerts() override { return answer("unRegisterForAlerts"); }
  HDCResult getDeviceProperties(DevicePropertiesIF*) override { return answer("getDeviceProperties"); }
  HDCResult getSerialNumber(std::string& serial) override;
  HDCResult setupJobParameters(int stage, int paperSize, int tray, int duplex) override;
  HDCResult sendPrintData(unsigned char* data, int length) override;
  HDCResult queryJobsCompleted(short jobId) override;
  HDCResult queryPaperStatus(unsigned char& status, short tray) override;
  HDCResult sendRawData(unsigned char*, int length) override;
  HDCResult getFWVersion(std::string& version) override;
  HDCResult addRemoveHostName(unsigned char*, int, unsigned char*, std::string, int) override {
    return answer("addRemoveHostName");
  }
  HDCResult setPageCount(int a, int b) override;
  HDCResult alignmentJob() override { return answer("alignmentJob"); }
  HDCResult cleanNozzleJob() override { return answer("cleanNozzleJob"); }
  HDCResult deepClean() override { return answer("deepClean"); }
  HDCResult fwTestPage() override { return answer("fwTestPage"); }
  HDCResult clearPaperOut() override { return answer("clearPaperOut"); }
  void abortWaits() override;

 private:
  HDCResult answer(const std::string& call);
  HDCResult answer(const std::string& operation, const std::string& call);
  HDCResult nextResult(const std::string& operation);

  mutable std::mutex mMutex;
  std::map<std::string, std::deque<int>> mResults;
  std::vector<std::string> mCalls;
  std::shared_ptr<PrintDataHandler> mHandler;  // one object, so it may keep state
  Bytes mReceived;
  std::vector<int> mBlocks;
  std::atomic<unsigned long> mSends{0};
  std::atomic<bool> mKeepBytes{true};
  EventListener* mListener = nullptr;
  std::string mHanging;  // the operation that waits for abortWaits
  std::atomic<bool> mAborted{false};
  std::condition_variable mAbortedChanged;
  short mJobId = 1;
  unsigned char mPaperStatus = 0;
};

}  // namespace scripted
