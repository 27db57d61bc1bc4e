// The engine's three colour elements joined as the swath set-up joins them
// (sharpening, colour conversion, raster expansion), and the start of an
// edge-to-edge RGB page for them. Shared by the chain test and the page
// benchmark.
#pragma once

#include <diz/qstartpage.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <cstdint>

#include "dizcolor/ecolorinline.h"
#include "dizcolor/eimagesharpen.h"
#include "dizcolor/erea.h"

struct ColorChain {
  EImageSharpen sharpen;
  EColorInline color;
  ERasterExpansionAlgorithm expand;

  // Joins the elements in order, the last into `sink`; `fw` holds the
  // framework property "ColorTableFilename".
  ColorChain(ZYTA::FRAMEWORK* fw, ZYTA::EObject& sink) {
    for (ZYTA::EObject* e : {static_cast<ZYTA::EObject*>(&sharpen), static_cast<ZYTA::EObject*>(&color),
                             static_cast<ZYTA::EObject*>(&expand)}) {
      e->SetFramework(fw);
      e->Initialize();
    }
    sharpen.GetSourcePad(0)->SetPeer(color.GetSinkPad(0));
    color.GetSourcePad(0)->SetPeer(expand.GetSinkPad(0));
    expand.GetSourcePad(0)->SetPeer(sink.GetSinkPad(0));
  }
  // Items enter at the sharpening element.
  int Push(ZYTA::QObject* item) { return sharpen.DataArrived(item, 0); }
};

struct ChainPage {
  int32_t family, descriptor;
  uint32_t width, height;
  uint32_t overSpray;  // on every side
  uint32_t sharpening;  // "ImageSharpeningLevel"
  int32_t preference, quality, rawMedia;
};

// A page start of RGB lines at 600 dpi, edge to edge.
inline void FillChainPage(QStartPage& page, const ChainPage& c) {
  auto& p = page.m_Properties;
  p.SetProperty("DIZRasterFormat", 1u, "Standard");
  p.SetProperty("PrinterFamily", c.family, "Standard");
  p.SetProperty("VerticalInputResolution", 600u, "Standard");
  p.SetProperty("PrintableWidth", c.width, "Standard");
  p.SetProperty("PrintableHeight", c.height, "Standard");
  p.SetProperty("ColorPreference", c.preference, "Standard");
  p.SetProperty("PageIntent", 1, "Standard");
  p.SetProperty("PrintQuality", c.quality, "Standard");
  p.SetProperty("RawMediaType", c.rawMedia, "Standard");
  p.SetProperty("ImageSharpeningLevel", c.sharpening, "Standard");
  p.SetProperty("EdgeToEdge", 1u, "Standard");
  p.SetProperty("ExpandRasters", 1u, "Standard");
  for (const char* k : {"TopOverSprayPixels", "BottomOverSprayPixels", "LeftOverSprayPixels", "RightOverSprayPixels"})
    p.SetProperty(k, c.overSpray, "Standard");
  page.m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", c.descriptor, "Standard");
}
