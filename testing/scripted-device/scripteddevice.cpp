/*
 * Plays a printing device for tests: callers queue result codes per operation name, and each
 * device call records itself and takes the next queued code, or success when none is left. Most
 * operations go through answer(), which can also hold a call until abortWaits(); sendPrintData()
 * takes its own path so that a handler can consume the data. Cartridge and property values sit in
 * DeviceProperties, which builds a fresh Cart from its stored spec on request. Device and
 * DeviceProperties each guard their state with their own mutex, so a test thread can script and
 * inspect while another thread prints.
 */
#include "scripteddevice.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace scripted {

namespace {


// Joins the name and arguments with spaces, so describe("endJob", 7) gives "endJob 7". The unary
// plus promotes unsigned char to int; without it a byte would print as a character.
template <typename... A>
std::string describe(const char* name, A... args) {
  std::ostringstream o;
  o << name;
  // The leading 0 keeps the array non-empty when there are no arguments, and the braces guarantee
  // left-to-right output.
  int expand[] = {0, (o << ' ' << +args, 0)...};
  (void)expand;
  return o.str();
}

}  // namespace

// ---- Cartridges ----

std::atomic<int> Cart::sLive{0};

// Works on its own copy of the spec, so later level updates in DeviceProperties do not reach a
// Cart already handed out.
Cart::Cart(const CartSpec& spec) : mSpec(spec) {
  for (const CartSpec::Tank& t : spec.tanks) mTanks.push_back(new Tank(t.level, t.color));
  ++sLive;
}

Cart::~Cart() {
  for (Tank* t : mTanks) delete t;
  --sLive;
}

// The pointer leads into this Cart's own bytes and dies with it; an empty block gives null and
// size 0.
unsigned char* Cart::getCoCo(unsigned int& size) {
  size = static_cast<unsigned>(mSpec.coco.size());
  return mSpec.coco.empty() ? nullptr : mSpec.coco.data();
}

// The Cart keeps ownership of the tank; an index past the last one gives null.
TankLevelIF* Cart::getTankLevel(unsigned int index) { return index < mTanks.size() ? mTanks[index] : nullptr; }

// ---- Device properties ----

void DeviceProperties::set(const std::string& getter, unsigned value) {
  std::lock_guard<std::mutex> lock(mMutex);
  mValues[getter] = value;
}

void DeviceProperties::setCart(unsigned slot, const CartSpec& spec) {
  std::lock_guard<std::mutex> lock(mMutex);
  mCarts[slot] = spec;
}

void DeviceProperties::removeCart(unsigned slot) {
  std::lock_guard<std::mutex> lock(mMutex);
  mCarts.erase(slot);
}

// A getter that was never set reads as 0, the same as one set to 0.
unsigned DeviceProperties::value(const char* getter) const {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mValues.find(getter);
  return it == mValues.end() ? 0 : it->second;
}

int DeviceProperties::getNumOfCarts() {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mCarts.size());
}

// Each successful call allocates a new Cart that is not kept here, so the caller must delete it.
// Slots above 3 give null even when filled.
CartPropertiesIF* DeviceProperties::getCart(unsigned int slot) {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mCarts.find(slot);
  if (slot > 3 || it == mCarts.end()) return nullptr;
  ++mCartsMade;
  return new Cart(it->second);
}

bool DeviceProperties::isBlack(unsigned int type) {
  const unsigned nibble = (type >> 4) & 0xF;
  return nibble == 0x3 || nibble == 0x9;
}

// The low byte is compared as signed, so only 0x70 to 0x7F match: 0x90 becomes -112 and fails.
bool DeviceProperties::isPhoto(unsigned int type) { return static_cast<signed char>(type & 0xFF) >= 0x70; }

// colorType is left untouched when the answer is false.
bool DeviceProperties::isColor(unsigned int type, int& colorType) {
  switch ((type >> 4) & 0xF) {
    case 0x5:
    case 0xA:
      colorType = 0;
      return true;
    case 0xB:
      colorType = 1;
      return true;
    case 0xC:
      colorType = 2;
      return true;
    case 0xD:
      colorType = 3;
      return true;
    default:
      return false;
  }
}

// A null target means this object, and a target of another class is ignored. The lock taken is the
// target's, since its cartridges are the ones changed, in every slot with a tank of that colour.
void DeviceProperties::updateTanks(DevicePropertiesIF* target, int color, int level) {
  DeviceProperties* props = target ? dynamic_cast<DeviceProperties*>(target) : this;
  if (!props) return;
  std::lock_guard<std::mutex> lock(props->mMutex);
  for (auto& slot : props->mCarts) {
    for (CartSpec::Tank& t : slot.second.tanks)
      if (t.color == color) t.level = level;
  }
}

void DeviceProperties::updateBlackInkLevels(DevicePropertiesIF* target, int level) {
  updateTanks(target, CartPropertiesIF::TANK_BLACK, level);
}
void DeviceProperties::updateCyanInkLevels(DevicePropertiesIF* target, int level) {
  updateTanks(target, CartPropertiesIF::TANK_CYAN, level);
}
void DeviceProperties::updateMagentaInkLevels(DevicePropertiesIF* target, int level) {
  updateTanks(target, CartPropertiesIF::TANK_MAGENTA, level);
}
void DeviceProperties::updateYellowInkLevels(DevicePropertiesIF* target, int level) {
  updateTanks(target, CartPropertiesIF::TANK_YELLOW, level);
}
void DeviceProperties::updateTricolorInkLevels(DevicePropertiesIF* target, int level) {
  updateTanks(target, CartPropertiesIF::TANK_TRICOLOR, level);
}

// ---- Device ----

void Device::script(const std::string& operation, std::initializer_list<int> results) {
  // Results are appended, so repeated calls extend the queue rather than replace it.
  std::lock_guard<std::mutex> lock(mMutex);
  auto& queue = mResults[operation];
  queue.insert(queue.end(), results.begin(), results.end());
}

void Device::setPrintDataHandler(PrintDataHandler handler) {
  std::lock_guard<std::mutex> lock(mMutex);
  // Shared ownership lets a send in progress finish with the old handler while a new one is
  // installed.
  mHandler = handler ? std::make_shared<PrintDataHandler>(std::move(handler)) : nullptr;
}

void Device::raise(const HDCEvent& event) {
  EventListener* listener;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    listener = mListener;
  }
  // Called with the mutex released, so the listener may call back into the device. It must stay
  // alive until receive() returns, even if replaced meanwhile.
  if (listener) listener->receive(event);
}

std::vector<std::string> Device::calls() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCalls;
}

Bytes Device::received() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mReceived;
}

std::vector<int> Device::blocks() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mBlocks;
}

// n is a running total that includes failed sends, not a number of further ones.
bool Device::waitForSends(unsigned long n, unsigned ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (mSends.load() < n) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The caller must hold mMutex. After script("endJob", {5}), the first endJob returns 5 and the
// next HDC_SUCCESS.
HDCResult Device::nextResult(const std::string& operation) {
  auto it = mResults.find(operation);
  if (it == mResults.end() || it->second.empty()) return HDC_SUCCESS;
  const int r = it->second.front();
  it->second.pop_front();
  return static_cast<HDCResult>(r);
}

HDCResult Device::answer(const std::string& call) { return answer(call, call); }

// Results are looked up by the bare operation name, while the log gets the call with its
// arguments.
HDCResult Device::answer(const std::string& operation, const std::string& call) {
  std::unique_lock<std::mutex> lock(mMutex);
  mCalls.push_back(call);
  if (!mHanging.empty() && operation == mHanging) {
    // Waiting releases the mutex, so abortWaits() and the inspectors can still run. There is no
    // timeout, and a scripted result stays queued.
    mAbortedChanged.wait(lock, [this] { return mAborted.load(); });
    return HDC_FAILED;
  }
  return nextResult(operation);
}

// Holds one operation at a time, and an empty name turns this off. sendPrintData does not pass
// through answer(), so it cannot be held this way.
void Device::hangUntilAborted(const std::string& operation) {
  std::lock_guard<std::mutex> lock(mMutex);
  mHanging = operation;
}

void Device::abortWaits() {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.push_back("abortWaits");
  // Set under the mutex so that a waiter between its test and its sleep cannot miss the wake-up.
  mAborted = true;
  mAbortedChanged.notify_all();
}

void Device::attachEventListener(EventListener* listener) {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.push_back("attachEventListener");
  mListener = listener;
}

HDCResult Device::lock(unsigned char jobType, unsigned char colorPlanes, unsigned char maxWidth1,
                       unsigned char maxWidth2, unsigned char quality, unsigned char mediaType,
                       unsigned char paperTray, unsigned char paperSize) {
  return answer("lock", describe("lock", jobType, colorPlanes, maxWidth1, maxWidth2, quality, mediaType, paperTray,
                                 paperSize));
}

HDCResult Device::startJob(short& jobId) {
  const HDCResult r = answer("startJob");
  // The job id is filled in even when the scripted result is a failure.
  jobId = mJobId;
  return r;
}

HDCResult Device::endJob(short jobId) { return answer("endJob", describe("endJob", jobId)); }

HDCResult Device::getSerialNumber(std::string& serial) {
  serial = "SCRIPTED0001";
  return answer("getSerialNumber");
}

HDCResult Device::setupJobParameters(int stage, int paperSize, int tray, int duplex) {
  return answer("setupJobParameters", describe("setupJobParameters", stage, paperSize, tray, duplex));
}

HDCResult Device::sendPrintData(unsigned char* data, int length) {
  std::shared_ptr<PrintDataHandler> handler;
  int result;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mResults.find("sendPrintData");
    if (it != mResults.end() && !it->second.empty()) {
      // A scripted result wins over the handler, which does not see that block.
      result = nextResult("sendPrintData");
    } else {
      handler = mHandler;
      result = HDC_SUCCESS;
    }
  }
  // Runs unlocked, so a slow handler does not stall other device calls.
  if (handler) result = (*handler)(data, length);
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Only accepted, non-empty blocks are recorded; the length is kept even when mKeepBytes drops
    // the bytes.
    if (result == HDC_SUCCESS && data && length > 0) {
      if (mKeepBytes) mReceived.insert(mReceived.end(), data, data + length);
      mBlocks.push_back(length);
    }
  }
  // Counted last, so whoever waitForSends() wakes finds the block already stored.
  ++mSends;
  return static_cast<HDCResult>(result);
}

HDCResult Device::queryJobsCompleted(short jobId) {
  return answer("queryJobsCompleted", describe("queryJobsCompleted", jobId));
}

HDCResult Device::queryPaperStatus(unsigned char& status, short tray) {
  status = mPaperStatus;
  return answer("queryPaperStatus", describe("queryPaperStatus", tray));
}

HDCResult Device::sendRawData(unsigned char*, int length) {
  return answer("sendRawData", describe("sendRawData", length));
}

HDCResult Device::getFWVersion(std::string& version) {
  version = "SCRIPTED";
  return answer("getFWVersion");
}

HDCResult Device::setPageCount(int a, int b) { return answer("setPageCount", describe("setPageCount", a, b)); }

}  // namespace scripted
