#pragma once

// Receiver of the request to stop.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void onTerminate() = 0;
};
