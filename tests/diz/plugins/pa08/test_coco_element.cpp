// The colour element with the correction of the loaded plug-in: it creates
// "BrackwenCoCo" by name at document start, and every page start hands it
// the page's bins with the default data file and encoder-made blocks.
#include <gtest/gtest.h>

#include <diz/qenddoc.h>
#include <diz/qstartdoc.h>
#include <diz/qstartpage.h>
#include <zyta/framework.h>

#include <cstdlib>
#include <string>

#include "capture.h"
#include "colorchain.h"
#include "cocotest.h"
#include "dizcolor/ecolorinline.h"
#include "halftonetest.h"

namespace {

std::string Stage() {
  const char* stage = std::getenv("CVN_STAGE_DIR");
  return stage ? stage : ".";
}

struct CoCoPage {
  int32_t descriptor;
  unsigned char letter;
  const char* kcmFile;  // written for two heads only
};

TEST(CoCoElement, PageStartCorrectsThroughThePlugin) {
  for (const CoCoPage& c : {CoCoPage{49, 'U', nullptr}, CoCoPage{55, 'W', "Kcmcoco.bin"}}) {
    SCOPED_TRACE(c.descriptor);
    ht::DebugDir dir;
    ZYTA::FRAMEWORK fw;
    ASSERT_EQ(1, fw.AddPlugin((Stage() + "/lib/libcvnpa08hpeh").c_str()));
    fw.m_Properties.SetProperty("ColorTableFilename", (Stage() + "/share/cvn/color/cvnpa08").c_str(), "Standard");
    fw.m_Properties.SetProperty("CoCoDataFilename", (Stage() + "/lib/libcvnpa08coco.lut").c_str(), "Standard");
    EColorInline element;
    Capture capture;
    element.SetFramework(&fw);
    Join(element, capture);

    QStartDoc doc;
    doc.m_Properties.SetProperty("CoCoClassName", "BrackwenCoCo", "Standard");
    ASSERT_EQ(1, element.DataArrived(&doc, 0));
    ASSERT_NE(nullptr, element.GetColorCorrection());

    const cocotest::LabSet cmy = cocotest::NominalCmy(), kcm = cocotest::NominalKcm();
    cocotest::Bytes color = cocorecord::EncodeBlock(0, cmy.data()), photo = cocorecord::EncodeBlock(1, kcm.data());
    color.resize(color.size() + 2, 0);  // room for a test file of 268 bytes
    photo.resize(photo.size() + 2, 0);
    QStartPage page;
    FillChainPage(page, ChainPage{5, c.descriptor, 16, 4, 0, 0, 1, 2, 2});
    auto& p = page.m_Properties;
    p.SetProperty("MediaType", 2, "Standard");
    p.SetProperty("PrinterSubFamily", 3, "Standard");
    p.SetProperty("CoCoOnOff", static_cast<uint16_t>(1), "Standard");
    p.SetProperty("CoCoTest", static_cast<uint16_t>(1), "Standard");
    page.m_pbColorCoCoData = color.data();
    page.m_b4ColorCoCoDataLength = static_cast<uint32_t>(color.size());
    page.m_pbPhotoCoCoData = photo.data();
    page.m_b4PhotoCoCoDataLength = static_cast<uint32_t>(photo.size());
    ASSERT_EQ(1, element.DataArrived(&page, 0));
    EXPECT_TRUE(capture.Of(QT_ERROR).empty());
    EXPECT_EQ(1u, capture.Of(QT_START_PAGE).size());

    // The last bin's copies, before and after: a nominal head moves no
    // entry by more than a unit or two, and never the last.
    const std::string original = dir.Read("ColorTable.Original"), modified = dir.Read("ColorTable.Modified");
    ASSERT_EQ(original.size(), coco::kColorPlanesBytes);
    ASSERT_EQ(modified.size(), coco::kColorPlanesBytes);
    for (size_t i = 0; i < original.size(); ++i)
      ASSERT_LE(std::abs(int(uint8_t(original[i])) - int(uint8_t(modified[i]))), 2) << i;
    for (size_t plane = 0; plane < 3; ++plane) {
      const size_t last = plane * coco::kBinPlaneBytes + coco::kBinPlaneBytes - 1;
      EXPECT_EQ(original[last], modified[last]);
    }
    EXPECT_EQ(dir.Read("CMYcoco.bin"), std::string(color.begin() + 1, color.begin() + 269));
    if (c.kcmFile) {
      EXPECT_EQ(dir.Read(c.kcmFile), std::string(photo.begin() + 1, photo.begin() + 269));
    }

    QEndDoc end;
    element.DataArrived(&end, 0);
    EXPECT_EQ(nullptr, element.GetColorCorrection());
  }
}

}  // namespace
