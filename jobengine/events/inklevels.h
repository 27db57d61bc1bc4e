// The cartridges' ink levels as the progress dialog shows them, and one
// open event of the event handler.
#pragma once

// Plain value holders without range checks or locks, so whoever shares one between threads must
// guard it. InkLevels starts with all inks at 0, which reads as a real level and not as unknown;
// EventData ties an event code to its dialog's ticket.
class InkLevels {
 public:
  void setBlackInkLevel(unsigned v) { mBlack = v; }
  unsigned getBlackInkLevel() const { return mBlack; }
  void setCyanInkLevel(unsigned v) { mCyan = v; }
  unsigned getCyanInkLevel() const { return mCyan; }
  void setMagentaInkLevel(unsigned v) { mMagenta = v; }
  unsigned getMagentaInkLevel() const { return mMagenta; }
  void setYellowInkLevel(unsigned v) { mYellow = v; }
  unsigned getYellowInkLevel() const { return mYellow; }

 private:
  unsigned mBlack = 0;
  unsigned mCyan = 0;
  unsigned mMagenta = 0;
  unsigned mYellow = 0;
};

class EventData {
 public:
  unsigned getEventCode() const { return mEventCode; }
  void setEventCode(unsigned v) { mEventCode = v; }
  unsigned getTicketID() const { return mTicketID; }
  void setTicketID(unsigned v) { mTicketID = v; }
  int getEventState() const { return mEventState; }
  void setEventState(int v) { mEventState = v; }
  int getDialogStatus() const { return mDialogStatus; }
  void setDialogStatus(int v) { mDialogStatus = v; }
  int getEventFlag() const { return mEventFlag; }
  void setEventFlag(int v) { mEventFlag = v; }

 private:
  unsigned mEventCode = 0;
  unsigned mTicketID = 0;
  // Zero is no EventState (1 to 5), and the zero below is no DialogStatus (1 to 3), so a new
  // record matches none of them until its setters run.
  int mEventState = 0;
  int mDialogStatus = 0;
  int mEventFlag = 0;
};
