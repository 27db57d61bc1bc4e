// The scanner transport seam: the scanner handle reaches a scanner only
// through this interface, over USB (IOComm) or TCP (NetComm). Owners hold
// and delete a transport through an ICommunication pointer.
#pragma once

class CResponse;
class DataBuffer;
class ICommand;
class ImageData;

// Transport results (the network transport adds its own).
enum TransportResult : int {
  COMM_SUCCESS = 0,
  COMM_MISSING_ARGUMENT = 2,   // no device name, command object or name array
  COMM_NOT_OPEN = 4,
  COMM_INVALID_COMMAND = 5,    // the command object could not build the command
  COMM_NO_ENDPOINT = 6,
  COMM_NO_DEVICE = 7,          // no device with the remembered bus and device
  COMM_OPEN_FAILED = 8,        // the scanner handle reports it as busy
  COMM_NO_PERMISSION = 9,      // setting the configuration was refused (EPERM)
  COMM_CLAIM_FAILED = 10,      // claiming failed again after the detach
  COMM_CLOSE_FAILED = 12,
  COMM_RELEASE_FAILED = 13,
  COMM_WRITE_FAILED = 14,
  COMM_READ_FAILED = 15,
  // ReadImage: the transport ends the image stream on its own, without the
  // scanner's end status (the scanner may still be sending the page).
  COMM_IMAGE_ENDS = 19,
  COMM_NO_VENDOR_STRING = 0x60,
  COMM_NO_PRODUCT_STRING = 0x61,
};

class ICommunication {
 public:
  virtual ~ICommunication() = default;
  virtual int Write(unsigned char* pdata, int size) = 0;
  // *size: the buffer's size on entry, the count read on return.
  virtual int Read(unsigned char* pdata, int* size) = 0;
  // Reads one block of the image stream: image bytes are appended to
  // Buffer (BytesRead grows by their count), a status record answers its
  // status byte and a page marker sets ID's actual size and layout.
  virtual int ReadImage(int* BytesRead, DataBuffer* Buffer, ImageData* ID) = 0;
  // The name is kept, not copied: the caller keeps it alive.
  virtual int setDevice(char* pDevName) = 0;
  virtual int getVid() = 0;
  virtual int getPid() = 0;
  // Names of the attached scanners that pList (a SaneConfReader) supports:
  // an array of *count texts of 255 bytes, all malloc'd, owned by the caller.
  virtual int getScanners(char*** pdata, int* count, void* pList) = 0;
  virtual int openDevice() = 0;
  virtual int closeDevice() = 0;
  virtual int getProductName(char* pProduct, int size) = 0;
  virtual int getVendorName(char* pVendor, int size) = 0;
  // Sends a command; for those that await a reply the result is the id of
  // the reply that answered it (its bytes left in response).
  virtual int writeCommand(int iCommand, CResponse* response) = 0;
  // Not owned.
  virtual int setCommand(ICommand* pCmd) = 0;
};
