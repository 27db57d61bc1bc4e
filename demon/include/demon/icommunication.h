// The daemon's link to one scanner: the monitor that waits for the
// scanner's requests (over its hiddev node, or as network messages) and,
// while a request is handled, carries the monitor commands and answers.
// Implemented by UsbMon and the network monitor; the report handlers see
// only this interface. Owners hold and delete a link through it.
#pragma once

namespace demon {

class CResponse;
class ICommand;

// Results of the links' operations; 0 is success unless said otherwise.
enum LinkResult : int {
  LINK_OK = 0,
  LINK_NO_COMMAND_OBJECT = 1,  // writeCommand of the USB monitor
  LINK_NO_ARGUMENT = 2,
  LINK_NOT_OPEN = 4,
  LINK_INVALID_COMMAND = 5,    // the command object has no bytes for the id
  LINK_NO_ENDPOINT = 6,
  LINK_NO_DEVICE = 7,          // not on the bus list
  LINK_OPEN_FAILED = 8,
  LINK_NO_PERMISSION = 9,      // setting the configuration was refused (EPERM)
  LINK_CLAIM_FAILED = 10,      // claiming failed again after the detach
  LINK_CLOSE_FAILED = 12,
  LINK_RELEASE_FAILED = 13,
  LINK_WRITE_FAILED = 14,
  LINK_READ_FAILED = 15,       // also: no matching answer in time
};

class ICommunication {
 public:
  virtual ~ICommunication() = default;
  virtual int Write(const unsigned char* data, int size) = 0;
  // Sends monitor command `id` and reads answers until one answers it
  // (151-153 are answered as 10), leaving it in `reply` (a private one
  // when null). The answer's reply id on success, another number on
  // failure.
  virtual int writeCommand(int id, CResponse* reply) = 0;
  // Takes ownership of a non-null command object (the old one is deleted).
  virtual int setCommandObj(ICommand* command) = 0;
  // *size: the buffer's size on entry, the count read on return.
  virtual int Read(unsigned char* data, int* size) = 0;
  virtual int Recv(unsigned char* data, int* size) = 0;
  virtual int getVid() = 0;
  virtual int getPid() = 0;
  virtual int openDevice() = 0;
  virtual int closeDevice() = 0;
  // Waits for the scanner's requests until the link ends; `data` is what
  // the link watches (the hiddev node's path for USB).
  virtual int monitorDevice(const unsigned char* data, int length) = 0;
  // The scanner backend's device name of this scanner.
  virtual const char* getDevice() = 0;
  virtual int setProduct(const char* product) = 0;
  virtual const char* getProduct() = 0;
  virtual const char* getLoginName() = 0;
};

}  // namespace demon
