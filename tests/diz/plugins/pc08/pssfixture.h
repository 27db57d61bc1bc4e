// What the swath-setup tests of every family share: one page's records, the
// document and page start in the engine core's call order, and the
// descriptor bag and options read back from the object.
#pragma once

#include <diz/printer.h>
#include <diz/printjob.h>
#include <diz/pssbase.h>
#include <gtest/gtest.h>
#include <zyta/framework.h>
#include <zyta/properties.h>

#include <cstdint>
#include <map>
#include <string>

#include "cvntest/tempdir.h"
#include "pssdrive.h"

// The binary-descriptor bag, key by key.
using PssBag = std::map<std::string, uint32_t>;

template <typename Object>
class PSSFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    configFile = scratch.File("cfg.ini");
  }

  void Apply(const pssdrive::PageSettings& p) { pssdrive::WritePage(p, printer, job); }

  // Document start and one page start, as the core runs them.
  unsigned Run(const pssdrive::PageSettings& p, PSSBase& object) {
    Apply(p);
    const unsigned status = pssdrive::StartDocument(object, printer, job, framework, configFile, p.printerId);
    return status != DIZ_SUCCESS ? status : pssdrive::StartPage(object);
  }
  unsigned Run(const pssdrive::PageSettings& p) { return Run(p, pss); }

  // The bag holds its 17 keys, all in section "Standard".
  static PssBag BagOf(PSSBase& object) {
    ZYTA::PROPERTIES copy;
    EXPECT_EQ(0u, object.GetBinaryCMYKDescriptor(&copy));
    PssBag bag;
    EXPECT_EQ(17, copy.GetNumberOfProperties());
    for (unsigned short i = 0; i < copy.GetNumberOfProperties(); ++i) {
      EXPECT_STREQ("Standard", copy.GetSection(i));
      bag[copy.GetKey(i)] = static_cast<uint32_t>(std::stoul(copy.GetValue(i)));
    }
    return bag;
  }
  PssBag CurrentBag() { return BagOf(pss); }

  static unsigned Option(PSSBase& object, unsigned (PSSBase::*get)(unsigned int*)) {
    unsigned value = 99;
    EXPECT_EQ(0u, (object.*get)(&value));
    return value;
  }
  unsigned Option(unsigned (PSSBase::*get)(unsigned int*)) { return Option(pss, get); }

  cvntest::TempDir scratch{"cvn-pss"};
  std::string configFile;
  ZYTA::FRAMEWORK framework;
  Printer printer;
  PrintJob job;
  Object pss;
};
