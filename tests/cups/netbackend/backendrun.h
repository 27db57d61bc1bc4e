// Runs the installed-shape backend (the staged copies under their schemes)
// against a scripted responder, with settings that keep every datagram on
// loopback and a short budget.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cvntest/process.h"
#include "cvntest/tempdir.h"
#include "responder.h"

namespace backendtest {

constexpr unsigned kBudgetMs = 400;

// A responder on 127.0.0.1, a settings file pointing at it and a private
// CUPS server directory whose backend/socket records how it was started.
class Network {
 public:
  explicit Network(const std::string& scriptText, const std::string& extraSettings = "")
      : mResponder(discoveryresponder::serveOnLoopback(scriptText)) {
    std::ofstream(settingsPath()) << "BroadcastAddress=127.0.0.1\nBroadcastPort=" << mResponder->port()
                                  << "\nBindPort=0\nDiscoveryBudgetMs=" << kBudgetMs
                                  << "\nCorvaneUsbVendorId=0x2A5C\nVarnUsbVendorId=3B11\n"
                                  << extraSettings;
    mkdir(mDir.File("serverbin").c_str(), 0755);
    mkdir(mDir.File("serverbin/backend").c_str(), 0755);
    std::ifstream in(SOCKET_RECORDER, std::ios::binary);
    std::ofstream(mDir.File("serverbin/backend/socket"), std::ios::binary) << in.rdbuf();
    chmod(mDir.File("serverbin/backend/socket").c_str(), 0755);
  }

  std::string settingsPath() const { return mDir.File("netbackend.conf"); }
  std::string serverBin() const { return mDir.File("serverbin"); }
  discoveryresponder::Responder& responder() { return *mResponder; }

  // The backend under `scheme`, with CUPS's job arguments when `job` holds
  // them, DEVICE_URI when `uri` is not empty.
  cvntest::RunResult run(const std::string& scheme, const std::vector<std::string>& args = {},
                         const std::string& uri = "", const std::string& serverBin = "") {
    std::vector<std::string> argv{scheme};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = cvntest::sanitizerEnvironment();
    env.push_back("CVN_NETBACKEND_CONF=" + settingsPath());
    env.push_back("CVN_LOG_DIR=" + mDir.File("nologs"));
    env.push_back("CUPS_SERVERBIN=" + (serverBin.empty() ? this->serverBin() : serverBin));
    if (!uri.empty()) env.push_back("DEVICE_URI=" + uri);
    return cvntest::runProgram(std::string(BACKEND_DIR) + "/" + scheme, argv, env);
  }

  const cvntest::TempDir& dir() const { return mDir; }

 private:
  cvntest::TempDir mDir{"netbackend"};
  std::unique_ptr<discoveryresponder::Responder> mResponder;
};

inline const std::vector<std::string> kJobArgs = {"42", "alice", "report", "1", "media=a4"};

}  // namespace backendtest
