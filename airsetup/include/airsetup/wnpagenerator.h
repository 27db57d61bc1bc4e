// The packets that airsetup sends to the adapter: the configuration packet
// built from the settings, the reset packet and four queries, each an NPA
// frame that by default travels inside a second NPA frame (the wrapping).
//
// Configuration packet: A5, length (elements + 4), 50 E0 DA 01, then the
// elements mode, security, channel, network name, password. An element is
// group 0x28, id, 00, 16-bit data length, data. Wrapping: A5, n + 6,
// 50 E0 63 02, n, the inner packet of n bytes. All numbers big-endian.
#pragma once

#include <cstddef>
#include <vector>

class configDetails;
class sendConfig;

class wnpaGenerator {
 public:
  enum Fixed { RESET, QUERY_SSID, QUERY_TROUBLE_CODE, QUERY_IP, QUERY_ADAPTER_DESCRIPTOR };

  // Borrows `settings`; creates the exchange layer for the settings' path.
  explicit wnpaGenerator(configDetails* settings);
  ~wnpaGenerator();
  wnpaGenerator(const wnpaGenerator&) = delete;
  wnpaGenerator& operator=(const wnpaGenerator&) = delete;

  // Each builds its packet (wrapped when wrap mode is on), sends it with the
  // exchange of the same purpose and answers that result.
  int config();
  int reset();
  int getSSID();
  int getTroubleCode();
  int getIP();
  int getAdapterDescriptor();

  // The full sequence: dump, progress lines, configuration (again unwrapped
  // after an error reply), trouble code, address. Answers the configuration
  // packet's size; its outcome is getSequenceResult().
  int generate();
  // 0 when the configuration was accepted and an address came back, else
  // the first failing result (1, or -1 for no reply or an error reply).
  int getSequenceResult() const { return m_sequenceResult; }

  void setWrapMode(bool on) { m_wrap = on; }
  bool getWrapMode() const { return m_wrap; }

  // Builds the configuration packet; its size, or -1 when the settings do
  // not fit the 16-bit lengths (nothing is sent then).
  int buildConfiguration();
  // Builds a fixed packet; its size.
  int buildFixed(Fixed which);
  const std::vector<unsigned char>& packet() const { return m_packet; }
  // Where the password's data bytes lie in packet() (count 0 when none).
  size_t passwordOffset() const { return m_passwordAt; }
  size_t passwordLength() const { return m_passwordLength; }

  // Element builders: each appends its element and answers its size (0 when
  // the element is absent).
  int constructMode();
  int constructSecurity();
  int constructChannel();
  int constructSSID();
  int constructPasswd();
  // Writes the 5-byte element header into `buffer`; answers 5.
  static int constructHeader(unsigned char* buffer, int dataLength, unsigned char id, unsigned char group);
  // Puts the 7-byte head in front of `elementBytes` of elements; the packet size.
  int constructAtomicGrouping(int elementBytes);
  // Puts the 9-byte wrapping in front of the `innerSize` bytes; the new size.
  static int constructWrapping(std::vector<unsigned char>& packet, int innerSize);
  // Copies the element's data behind its header; answers `elementSize`.
  static int mergeHeaderData(const unsigned char* data, unsigned char* buffer, int elementSize);
  // Appends `count` bytes to the packet; answers `count`.
  int appendDataToNPA(int count, const unsigned char* bytes);

 private:
  int appendElement(unsigned char id, const unsigned char* data, size_t size);
  int appendNumberElement(unsigned char id, unsigned char value);
  void clearPacket();
  void dumpPacket() const;
  // Build, send, forget: the packet holds the password only while it travels.
  template <typename Send>
  int sendBuilt(int size, Send send);

  std::vector<unsigned char> m_packet;
  configDetails* m_settings;  // borrowed
  sendConfig* m_exchange;     // owned
  bool m_wrap;
  size_t m_passwordAt;
  size_t m_passwordLength;
  bool m_tooLong;
  int m_sequenceResult;
};
