// A device object opened over a socketpair to the simulated printer, for
// benchmarks that time whole request/reply cycles.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fdadapter.h"
#include "hdc.h"
#include "printersim.h"

class SimulatedPrinter {
 public:
  explicit SimulatedPrinter(const std::string& scenario) {
    // The waiting thread is woken by signal 63, which it must block.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, 63);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    printersim::Scenario sc;
    std::string error;
    printersim::parseScenario(scenario, sc, error);
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    printerFd_ = sv[1];
    sim_.reset(new printersim::PrinterSim(sc));
    sim_->start(printerFd_);
    adapter_.reset(new printersim::FdIOAdapter(sv[0]));
    device_.reset(new HDC(adapter_.get()));
    device_->open();
  }
  ~SimulatedPrinter() {
    device_->close();
    device_.reset();
    adapter_.reset();
    sim_->stop();
    close(printerFd_);
  }
  HDC& device() { return *device_; }

 private:
  int printerFd_ = -1;
  std::unique_ptr<printersim::PrinterSim> sim_;
  std::unique_ptr<printersim::FdIOAdapter> adapter_;
  std::unique_ptr<HDC> device_;
};
