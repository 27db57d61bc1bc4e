// cvnpipe: builds a pipeline from a pipe file with the component framework
// and runs it. The framework library is loaded as the first plug-in by its
// extension-less name, the way the engine loads it.
//
//   cvnpipe [--library PATH] [--plugin PATH]... [--config FILE] [--until-end] PIPEFILE
//
// Diagnostics go to standard error; standard output stays untouched so the
// tool can sit in a pipe.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zyta/epipeline.h>
#include <zyta/framework.h>

namespace {

const char kDefaultLibrary[] = "libcvnpa08flib";

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: cvnpipe [options] PIPEFILE\n"
               "  --library PATH  framework library to load first (default: <install>/lib/%s)\n"
               "  --plugin PATH   further plug-in library, loaded after it (repeatable)\n"
               "  --config FILE   let every element read its own section of FILE\n"
               "  --until-end     run the entry element until it answers 0 (replaying)\n"
               "  -h, --help      this text\n",
               kDefaultLibrary);
}

// <install>/lib/libcvnpa08flib, the install root being the directory above
// the one holding this executable.
std::string DefaultLibrary() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string("lib/") + kDefaultLibrary;
  std::string exe(buf.data(), static_cast<size_t>(n));
  std::string dir = exe.substr(0, exe.rfind('/'));
  std::string root = dir.substr(0, dir.rfind('/'));
  return root + "/lib/" + kDefaultLibrary;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library;
  std::vector<std::string> plugins;
  std::string config;
  std::string pipe;
  bool untilEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "cvnpipe: %s needs a value\n", what);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;
    } else if (a == "--library" || a == "--plugin" || a == "--config") {
      const char* v = value(a.c_str());
      if (!v) return 2;
      if (a == "--library")
        library = v;
      else if (a == "--plugin")
        plugins.push_back(v);
      else
        config = v;
    } else if (a == "--until-end") {
      untilEnd = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "cvnpipe: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if (pipe.empty()) {
      pipe = a;
    } else {
      std::fprintf(stderr, "cvnpipe: only one pipe file\n");
      return 2;
    }
  }
  if (pipe.empty()) {
    Usage(stderr);
    return 2;
  }
  if (library.empty()) library = DefaultLibrary();

  int status = 0;
  ZYTA::FRAMEWORK framework;
  {
    if (!framework.AddPlugin(library.c_str())) {
      std::fprintf(stderr, "cvnpipe: cannot load the framework library %s\n", library.c_str());
      return 1;
    }
    for (const auto& p : plugins) {
      if (!framework.AddPlugin(p.c_str())) {
        std::fprintf(stderr, "cvnpipe: cannot load plug-in %s\n", p.c_str());
        return 1;
      }
    }
    // Elements are deleted with the pipeline, before the framework unloads
    // the libraries that hold their code.
    ZYTA::EPipeline pipeline;
    pipeline.SetFramework(&framework);
    int built = config.empty() ? pipeline.BuildPipe(pipe.c_str()) : pipeline.BuildPipe(pipe.c_str(), 1, config.c_str());
    if (!built) {
      std::fprintf(stderr, "cvnpipe: could not build the pipeline from %s\n", pipe.c_str());
      return 1;
    }
    if (!pipeline.Initialize()) {
      std::fprintf(stderr, "cvnpipe: could not initialise the pipeline\n");
      return 1;
    }
    unsigned long runs = 0;
    if (untilEnd) {
      while (pipeline.Run()) ++runs;
    } else if (pipeline.Run()) {
      runs = 1;
    } else {
      status = 1;
    }
    std::fprintf(stderr, "cvnpipe: %lu run%s of the entry element done\n", runs, runs == 1 ? "" : "s");
    if (framework.GetErrorFlag()) {
      std::fprintf(stderr, "cvnpipe: elements reported errors\n");
      status = 1;
    }
  }
  return status;
}
