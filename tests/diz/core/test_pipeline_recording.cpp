// Items recorded by the framework's ESerialize element and replayed by its
// EDeserialize element, with the core library loaded as a plug-in the way
// the engine loads it.
#include <diz/qobjects.h>

#include <zyta/eobject.h>
#include <zyta/framework.h>
#include <zyta/pad.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"
#include "memstream.h"

namespace {

// Keeps a recording of everything it receives.
class Collector : public ZYTA::EObject {
 public:
  // The base initialisation runs first, then the one input pad, number 0, which the replay
  // connects to.
  int Initialize() override {
    EObject::Initialize();
    return AddSinkPad(new ZYTA::SINKPAD(this, 0));
  }
  // Serialises the arriving item again, so replayed items can be compared as text with the
  // originals without a check per field.
  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    MemWrite w;
    item->Serialize(&w);
    texts.push_back(w.text);
    return 1;
  }
  std::vector<std::string> texts;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FrameworkRecording, SerializeElementThenDeserializeElement) {
  // Declared before the elements and items it creates, so it is destroyed after them.
  ZYTA::FRAMEWORK fw;
  ASSERT_EQ(1, fw.AddPlugin(DIZ_CORE_STAGE_DIR "/lib/libcvnpa08flib"));
  ASSERT_EQ(1, fw.AddPlugin(DIZ_CORE_STAGE_DIR "/lib/libcvnpa08hpec"));
  cvntest::TempDir dir("cvn-diz-rec");
  ASSERT_TRUE(dir.ok());
  std::string file = dir.File("items.rec");

  // Record one filled item of every type.
  std::unique_ptr<ZYTA::EObject> ser(fw.CreateElement("ESerialize"));
  ASSERT_TRUE(ser);
  ser->m_Properties.SetProperty("Filename", file.c_str(), "Standard");
  ASSERT_EQ(1, ser->Initialize());
  std::vector<unsigned char> bytes(40);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 11);
  std::vector<std::string> originals;
  const char* names[] = {"QStartDoc", "QStartPage", "QRGBContoneRaster", "QCMYKContoneRaster", "QCMYKBinaryRaster",
                         "QSwathSize", "QSwath", "QPrintCommand", "QDropCounts", "QError", "QEndPage", "QEndDoc"};
  // Each item is created by name, then filled by whichever casts below match its type; a type that
  // matches none is recorded with its initial values.
  for (const char* name : names) {
    std::unique_ptr<ZYTA::QObject> q(fw.CreateQObject(name));
    ASSERT_TRUE(q) << name;
    if (auto* d = dynamic_cast<QStartDoc*>(q.get())) d->SetDownloadData(bytes.data(), 10);
    if (auto* p = dynamic_cast<QStartPage*>(q.get())) {
      p->m_BinaryDescriptorProperties.SetProperty("CMYKBinaryDescriptor", static_cast<int32_t>(7));
      p->m_pbPhotoCoCoData = bytes.data();
      p->m_b4PhotoCoCoDataLength = 13;
    }
    if (auto* r = dynamic_cast<QRaster*>(q.get())) {
      r->m_eDIZRasterFormatType = RF_RGBCONTONE_GRAY;
      r->m_b4PixelsPerRaster = 30;
      r->m_b4BytesPerRaster = 30;
      // Items point into bytes, which lives outside the loop and so outlasts each of them.
      r->m_pbRasterData = bytes.data();
    }
    if (auto* s = dynamic_cast<QSwath*>(q.get())) {
      s->m_b4SwathByteSize = 40;
      s->m_pbSwathStart = bytes.data();
      s->m_ab4DotCount[1] = 99;
    }
    if (auto* c = dynamic_cast<QPrintCommand*>(q.get())) {
      c->m_pbCommand = bytes.data();
      c->m_b4CommandByteLength = 40;
    }
    MemWrite w;
    // The reference text is taken before the item goes to the element, so nothing done there can
    // affect it.
    q->Serialize(&w);
    originals.push_back(w.text);
    ASSERT_EQ(1, ser->DataArrived(q.get(), 0)) << name;
  }
  ser.reset();  // closes the file

  std::string recording = Slurp(file);
  std::string joined;
  for (const auto& t : originals) joined += t;
  // The recording is the items' own texts end to end, with no header or separator added by the
  // element.
  EXPECT_EQ(joined, recording);

  // Replay into a collector.
  std::unique_ptr<ZYTA::EObject> des(fw.CreateElement("EDeserialize"));
  ASSERT_TRUE(des);
  des->m_Properties.SetProperty("Filename", file.c_str(), "Standard");
  ASSERT_EQ(1, des->Initialize());
  Collector sink;
  sink.Initialize();
  // The pads must be joined before the first Run, or the replayed items would have nowhere to go.
  des->GetSourcePad(0)->SetPeer(sink.GetSinkPad(0));
  while (des->Run()) {
  }
  // Locals are destroyed in reverse order, so sink would go first. Releasing the element here ends
  // its link while the peer pad still exists.
  des.reset();
  // Comparing the vectors checks the number and order of items as well as their content.
  EXPECT_EQ(originals, sink.texts);
}

}  // namespace
