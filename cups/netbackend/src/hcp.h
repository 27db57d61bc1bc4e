// The backend's discovery: one broadcast query, then every answer that
// arrives within the budget. A device joins the list when its answer reads
// as a device (a fresh record each, with address and MAC, sent from its own
// address) and its manufacturer is the backend's: "Varn" when the program's
// name begins with 'v', else "Corvane".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data.h"
#include "devcomm/discovery.h"
#include "devcomm/discoverysettings.h"
#include "device.h"

// parseTextRecordKeyValue, extractNextString, removeQuotes, hexStringToLong
// and reverse come from the shared helpers.
class HCP : public cvn::discovery::AnswerHelpers {
 public:
  // The manufacturer filter follows the running program's name.
  explicit HCP(const cvn::discovery::Settings& settings);
  // The filter follows `programName` (for tests).
  HCP(const cvn::discovery::Settings& settings, const std::string& programName);

  // Collects the devices within the budget; `found` (when given) sees each
  // as its answer arrives, so a listing is not held back until the end.
  void discover(const std::function<void(Device&)>& found = nullptr);
  std::vector<Device>& getList() { return mList; }
  const std::string& getFilter() const { return mFilter; }

  // Reads one datagram into a fresh device record; false when it is no
  // answer. Whether it describes a usable device is discover()'s check.
  bool ParsePacket(Data& data, Device& device);

 private:
  cvn::discovery::Settings mSettings;
  std::vector<Device> mList;
  std::string mFilter;
};
