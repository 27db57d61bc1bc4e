// The destination that drives a host print engine library: it creates and
// initialises the engine handle, sets the document and page attributes from
// the job record, the cartridges and the alignment values, sends one raster
// line per band and ends pages and the document. Printer commands come back
// through sendCommand into the IO write function.
//
// Owns its loader (and with it the library), the engine handle and the last
// cartridge object it read; borrows the job record and the device
// properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "destination/destination.h"
#include "destination/dizloader.h"

class CartPropertiesIF;
class DevicePropertiesIF;
class JobSettings;

class DIZDestination : public Destination {
 public:
  // Engine status of a document or page function the library lacks.
  static constexpr unsigned kMissingFunctionStatus = DIZ_NOT_SUPPORTED;
  // What DIZEndPage answers for a page the engine completed all the same.
  static constexpr unsigned kPageCompletedStatus = 47;
  // Physical page height given to the engines that take one.
  static constexpr unsigned kPhysicalHeight = 6600;

  DIZDestination(JobSettings* job, DevicePropertiesIF* device);
  // Destroys the engine handle before the library is closed.
  ~DIZDestination() override;
  DIZDestination(const DIZDestination&) = delete;
  DIZDestination& operator=(const DIZDestination&) = delete;

  bool initialize() override;
  bool startDoc() override;
  bool startPage() override;
  bool sendBand(unsigned char* data, unsigned line, unsigned linePixels, unsigned lineBytes) override;
  bool endPage(bool abort) override;
  bool endDoc(bool abort) override;
  void setIOWrite(DestinationIOWrite write) override;
  std::string refusal() const override;

  // The engine's command callback; `user` is the destination.
  static void sendCommand(void* user, unsigned char* bytes, uint64_t length);

  // Cartridges, read anew by each call.
  void getCartProperties();
  tagDIZCartridgeType getCartridgeType(int location);
  bool IsUseCartridge(int location, tagDIZCartridgeType type);
  tagDIZPageIntentType getPageIntent();
  tagDIZHalftoneAlgorithmType getHalftoneAlgorithm();
  // Sends the printer's non-zero alignment values.
  bool setAlignmentInfo();
  // Whether the engine corrects its colour tables for a printhead of this
  // cartridge type (a colour or a photo printhead; a black one it has no
  // correction for).
  static bool takesCoCoData(tagDIZCartridgeType type);

 private:
  // Entry I called with the handle and `args` converted to its parameter
  // types. A missing attribute setter counts as accepted; a missing
  // document or page function as refused.
  template <tagDIZFunctionIndex I, typename... Args>
  unsigned call(Args... args);

  // Logs when the colour-correction data the engine is given is too short
  // to correct from.
  void noteShortCoCoData(tagDIZCartridgeType slot2Type);
  // Reads cartridge `index` into one slot's members, copying its
  // colour-correction bytes (they belong to the cartridge object).
  void readSlot(unsigned index, unsigned char*& coco, unsigned& cocoSize, int& type, int& status,
                std::vector<unsigned char>& copy);
  // Hands one slot's printhead colour-correction data to the engine when
  // it can use it; data it cannot use or refuses is logged and left out.
  void sendCoCoData(int slot, tagDIZCartridgeType type, unsigned char* data, unsigned size);

  DIZLoader* mDIZLoader;
  JobSettings* mJob;
  CartPropertiesIF* mCart;
  DevicePropertiesIF* mDevice;
  DestinationIOWrite mIOWrite;
  HostPrintEngine* mDIZHandle;
  unsigned char* mCocoData1;  // into mCocoCopy1
  unsigned mCocoSize1;
  int mCartType1;
  int mCartStatus1;
  unsigned char* mCocoData2;  // into mCocoCopy2
  unsigned mCocoSize2;
  int mCartType2;
  int mCartStatus2;
  std::vector<unsigned char> mCocoCopy1;
  std::vector<unsigned char> mCocoCopy2;
  // The engine call refused last and its status (DIZF_COUNT: none).
  tagDIZFunctionIndex mRefusedCall = DIZF_COUNT;
  unsigned mRefusedStatus = 0;
};
