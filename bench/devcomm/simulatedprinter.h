// The simulated printer on one end of a socketpair, and a device object
// opened over the other end, for benchmarks that time whole exchanges.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fdadapter.h"
#include "hdc.h"
#include "printersim.h"

// The waiting thread is woken by signal 63, which it must block.
inline void blockWakeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, 63);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

class SimulatedPrinter {
 public:
  // keepTraffic false: the simulator records no transcript or payload.
  explicit SimulatedPrinter(const std::string& scenario, bool keepTraffic = true) {
    blockWakeSignal();
    printersim::Scenario sc;
    std::string error;
    printersim::parseScenario(scenario, sc, error);
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_);
    sim_.reset(new printersim::PrinterSim(sc));
    sim_->setKeepTraffic(keepTraffic);
    sim_->start(sv_[1]);
  }
  ~SimulatedPrinter() {
    sim_->stop();
    close(sv_[1]);
  }
  // The host's end; the adapter made over it owns it.
  int hostFd() const { return sv_[0]; }

 private:
  int sv_[2];
  std::unique_ptr<printersim::PrinterSim> sim_;
};

// A device object opened over the printer's host end; closed at the end.
class OpenDevice {
 public:
  explicit OpenDevice(const SimulatedPrinter& printer) : adapter_(printer.hostFd()), device_(&adapter_) {
    device_.open();
  }
  ~OpenDevice() { device_.close(); }
  HDC& operator*() { return device_; }
  HDC* operator->() { return &device_; }

 private:
  printersim::FdIOAdapter adapter_;
  HDC device_;
};
