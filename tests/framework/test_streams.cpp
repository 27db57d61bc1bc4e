#include <sys/stat.h>
#include <unistd.h>
#include <zyta/edeserialize.h>
#include <zyta/epipeline.h>
#include <zyta/eserialize.h>
#include <zyta/framework.h>
#include <zyta/qobject.h>
#include <zyta/sobject.h>

#include <cstring>
#include <string>
#include <vector>

#include "qprobe.h"
#include "testutil.h"

using namespace ZYTA;

namespace {

class StringWriter : public SWrite {
 public:
  Byte4Type WriteData(const char* data, Byte4Type length) override {
    text.append(data, length);
    return length;
  }
  std::string text;
};

// Reads lines from a string through a memory stream, like a recording file.
class MemReader {
 public:
  explicit MemReader(const std::string& text) : text_(text) {
    FILE* f = fmemopen(text_.empty() ? nullptr : &text_[0], text_.size(), "r");
    reader.SetFile(f);
  }
  SFileRead reader;

 private:
  std::string text_;
};

// Keeps what reaches it: how many items, and the last one's entries.
class Collector : public EObject {
 public:
  int Initialize() override { return AddSinkPad(new SINKPAD(this, 0)); }
  int DataArrived(QObject* item, unsigned short) override {
    ++items;
    keys.clear();
    for (unsigned short i = 0; i < item->m_Properties.GetNumberOfProperties(); ++i)
      keys.push_back(item->m_Properties.GetKey(i));
    return 1;
  }
  int items = 0;
  std::vector<std::string> keys;
};

// A replay element on `recording`, wired into a collector.
struct Replay {
  Replay(FRAMEWORK& fw, const std::string& recording) : play(fw.CreateElement("EDeserialize")) {
    play->m_Properties.SetProperty("Filename", recording.c_str());
    ok = play->Initialize() == 1 && sink.Initialize() == 1;
    if (ok) play->GetSourcePad(0)->SetPeer(sink.GetSinkPad(0));
  }
  ~Replay() { delete play; }
  EObject* play;
  Collector sink;
  bool ok = false;
};

}  // namespace

TEST(Armour, KnownEncodings) {
  const unsigned char abc[] = {'a', 'b', 'c'};
  StringWriter w;
  EXPECT_EQ(w.WriteAsciized(abc, 3), 4u);
  EXPECT_EQ(w.text, "A2;8");

  const unsigned char four[] = {0xFF, 0x00, 0x80, 0x7F};
  StringWriter w4;
  w4.WriteAsciized(four, 4);
  ASSERT_EQ(w4.text.size(), 8u);
  EXPECT_EQ(w4.text.substr(6), "  ");
  for (char c : w4.text) {
    EXPECT_GE(c, ' ');
    EXPECT_LE(c, '_');
  }
}

TEST(Armour, RoundTripEveryLengthAndByte) {
  for (unsigned n = 0; n < 40; ++n) {
    std::vector<unsigned char> data(n);
    for (unsigned i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(i * 53 + 255 - n);
    std::string text(AsciizedLength(n), '\0');
    if (n) Asciize(data.data(), n, &text[0]);
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    std::vector<unsigned char> back(n + 4, 0xEE);
    EXPECT_EQ(Deasciize(text.data(), static_cast<Byte4Type>(text.size()), back.data(), n), n);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin())) << n;
    EXPECT_EQ(back[n], 0xEE) << "wrote past the count";
  }
}

TEST(Armour, DecodingStaysWithinTextAndCount) {
  unsigned char buf[16];
  std::memset(buf, 0xAA, sizeof buf);
  // Five characters carry at most three bytes, whatever the caller asks.
  EXPECT_EQ(Deasciize("A2;8A", 5, buf, 12), 3u);
  EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
  EXPECT_EQ(buf[3], 0xAA);
  // Characters outside the armour range decode without touching more bytes.
  EXPECT_EQ(Deasciize("\x01\x7f\xff~", 4, buf, 2), 2u);
  EXPECT_EQ(buf[2], 'c');
}

TEST(Armour, CountsBeyondThirtyTwoBitTextAreRefused) {
  // The text of such a count would not fit 32 bits; the length must not wrap
  // into a short buffer that the encoder then overruns. Nothing is read from
  // the data before the refusal.
  const unsigned char three[] = {1, 2, 3};
  const Byte4Type counts[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 3221225470u};
  for (Byte4Type count : counts) {
    StringWriter w;
    EXPECT_EQ(w.WriteAsciized(three, count), 0u) << count;
    EXPECT_EQ(w.SerializeBlock("k", three, count), 0) << count;
    EXPECT_EQ(w.text, "") << count;
  }
}

TEST(Fields, WritersAndPositionalReaders) {
  StringWriter w;
  w.Serialize("a", static_cast<int32_t>(-5));
  w.Serialize("b", static_cast<int16_t>(-2));
  w.Serialize("c", static_cast<int8_t>(-1));
  w.Serialize("d", static_cast<uint32_t>(4000000000u));
  w.Serialize("e", static_cast<uint16_t>(65535));
  w.Serialize("f", static_cast<uint8_t>(255));
  w.SerializeBlock("g", nullptr, 0);
  w.SerializeBlock(nullptr, reinterpret_cast<const unsigned char*>("x"), 1);
  EXPECT_EQ(w.text, "a=-5\nb=-2\nc=-1\nd=4000000000\ne=65535\nf=255\ng=\n");

  MemReader m(w.text + "no equals here\n");
  int32_t a = 0;
  int16_t b = 0;
  int8_t c = 0;
  uint32_t d = 0;
  uint16_t e = 0;
  uint8_t f = 0;
  ASSERT_EQ(m.reader.Deserialize(&a), 1);
  ASSERT_EQ(m.reader.Deserialize(&b), 1);
  ASSERT_EQ(m.reader.Deserialize(&c), 1);
  ASSERT_EQ(m.reader.Deserialize(&d), 1);
  ASSERT_EQ(m.reader.Deserialize(&e), 1);
  ASSERT_EQ(m.reader.Deserialize(&f), 1);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(d, 4000000000u);
  EXPECT_EQ(e, 65535);
  EXPECT_EQ(f, 255);
  EXPECT_EQ(m.reader.DeserializeBlock(nullptr, 0), 1);  // "g=": nothing stored
  EXPECT_EQ(m.reader.Deserialize(&a), 0);               // no '='
  EXPECT_EQ(m.reader.Deserialize(&a), 0);               // end of stream
  EXPECT_EQ(m.reader.Deserialize(static_cast<int32_t*>(nullptr)), 0);
}

TEST(QueueObject, PlainObjectIsThreeLines) {
  QObject q;
  StringWriter w;
  ASSERT_EQ(q.Serialize(&w), 1);
  EXPECT_EQ(w.text, "QObject\nm_b2PropertyCount=1\nQObjectType=QObject\n");
  EXPECT_EQ(q.GetType(), 0);
  EXPECT_EQ(q.GetEOF(), 0);
  QEOF eof;
  EXPECT_EQ(eof.GetEOF(), 1);
  QObject* dup = eof.Duplicate();
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->GetEOF(), 1);
  delete dup;
}

TEST(QueueObject, DuplicateCopiesProperties) {
  QObject q;
  q.m_Properties.SetProperty("Count", static_cast<int32_t>(7));
  QObject* d = q.Duplicate();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->m_Properties.GetValue("Count"), "7");
  delete d;
}

TEST(SFileIO, NullNamesUseStandardStreamsAndLongLinesArriveInPieces) {
  {
    SFileWrite out(nullptr, 0);
    EXPECT_TRUE(out.IsOpen());
  }
  // standard output is still usable after the writer is gone
  EXPECT_NE(fflush(stdout), EOF);

  SFileWrite none;
  EXPECT_EQ(none.WriteData("x", 1), 0u);

  std::string longLine(SFileRead::kLineBufferSize + 10, 'z');
  MemReader m(longLine + "\nend\n");
  char* first = m.reader.ReadLine();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::strlen(first), SFileRead::kLineBufferSize - 1);
  EXPECT_EQ(std::strlen(m.reader.ReadLine()), 11u);
  EXPECT_STREQ(m.reader.ReadLine(), "end");
  EXPECT_EQ(m.reader.ReadLine(), nullptr);

  std::string tooLong(300, 'n');
  SFileRead r;
  EXPECT_EQ(r.OpenFile(tooLong.c_str()), 0);
  SFileWrite wl(tooLong.c_str(), 1);
  EXPECT_FALSE(wl.IsOpen());
}

TEST(Recording, ReplayGivesAByteIdenticalRecording) {
  fwtest::TempDir dir;
  std::string first = dir.File("first.rec"), second = dir.File("second.rec");
  std::string pipe = dir.File("replay.pipe");
  FRAMEWORK fw;
  ASSERT_EQ(fw.AddPlugin(FW_LIBRARY_LINK), 1);
  ASSERT_EQ(fw.AddPlugin(PLUGIN_A), 1);  // serves QProbe

  // Record a mixed stream: plain objects and objects with members and blocks.
  {
    EObject* rec = fw.CreateElement("ESerialize");
    ASSERT_NE(rec, nullptr);
    rec->m_Properties.SetProperty("Filename", first.c_str());
    ASSERT_EQ(rec->Initialize(), 1);
    for (int i = 0; i < 20; ++i) {
      QObject plain;
      plain.m_Properties.SetProperty("Count", static_cast<int32_t>(i));
      plain.m_Properties.SetProperty("Text", std::string(static_cast<size_t>(i) * 500, 'a' + i % 26).c_str());
      ASSERT_EQ(rec->DataArrived(&plain, 0), 1);
      QProbe probe;
      probe.m_sb4Left = -i;
      probe.m_b2Width = static_cast<uint16_t>(i * 1000);
      for (int k = 0; k < i * 7; ++k) probe.m_data.push_back(static_cast<unsigned char>(k * 31 + i));
      ASSERT_EQ(rec->DataArrived(&probe, 0), 1);
    }
    delete rec;
  }

  // Replay it into a second recorder through a pipeline from a pipe file.
  fwtest::WriteFile(pipe,
                    "element EDeserialize\nproperty Name play\nproperty Filename " + first +
                        "\n"
                        "element ESerialize\nproperty Name rec\nproperty Filename " +
                        second +
                        "\n"
                        "connect play 0 rec 0\nsink play\n");
  {
    EPipeline p;
    p.SetFramework(&fw);
    ASSERT_EQ(p.BuildPipe(pipe.c_str()), 1);
    ASSERT_EQ(p.Initialize(), 1);
    int objects = 0;
    testing::internal::CaptureStderr();
    while (p.Run()) ++objects;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(objects, 40);
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
  }
  std::string recorded = fwtest::ReadFile(first);
  EXPECT_GT(recorded.size(), 90000u);
  EXPECT_EQ(fwtest::ReadFile(second), recorded);
}

TEST(Recording, UnknownClassStopsTheReplay) {
  fwtest::TempDir dir;
  std::string rec = dir.File("bad.rec");
  fwtest::WriteFile(rec, "QObject\nm_b2PropertyCount=1\nQObjectType=QObject\nQNoSuchThing\n");
  FRAMEWORK fw;
  ASSERT_EQ(fw.AddPlugin(FW_LIBRARY_LINK), 1);
  EObject* play = fw.CreateElement("EDeserialize");
  EObject* sink = fw.CreateElement("EDevNull");
  play->m_Properties.SetProperty("Filename", rec.c_str());
  ASSERT_EQ(play->Initialize(), 1);
  ASSERT_EQ(sink->Initialize(), 1);
  play->GetSourcePad(0)->SetPeer(sink->GetSinkPad(0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(play->Run(), 1);
  EXPECT_EQ(play->Run(), 0);
  EXPECT_EQ(play->Run(), 0);  // end of the file: no message
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("FRAMEWORK::CreateQObject: Could not instantiate: QNoSuchThing\n"), std::string::npos);
  EXPECT_NE(err.find("ERROR: EDeserialize - [No Element Name]: Unable to instantiate QObject: QNoSuchThing\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(fwtest::CountOf(err, "Unable to instantiate"), 1);
  delete play;
  delete sink;

  EObject* missing = fw.CreateElement("EDeserialize");
  missing->m_Properties.SetProperty("Filename", dir.File("absent.rec").c_str());
  EXPECT_EQ(missing->Initialize(), 0);
  delete missing;
}

// An item whose own reader fails (a cut field or block) is reported and not
// pushed: downstream would take it for an empty item.
TEST(Recording, ItemsThatFailToReadAreReportedAndNotPushed) {
  const std::string head = "QProbe\nm_b2PropertyCount=1\nQObjectType=QProbe\nMember Variables\n";
  const std::string cases[] = {
      head + "m_sb4Left=1\nm_b2Width=2\nm_b4Size=3\n",  // the block line is missing
      head + "m_sb4Left=1\n",                           // fields cut
  };
  fwtest::TempDir dir;
  FRAMEWORK fw;
  ASSERT_EQ(fw.AddPlugin(FW_LIBRARY_LINK), 1);
  ASSERT_EQ(fw.AddPlugin(PLUGIN_A), 1);  // serves QProbe
  for (const std::string& recording : cases) {
    SCOPED_TRACE(recording);
    fwtest::WriteFile(dir.File("cut.rec"), recording);
    Replay r(fw, dir.File("cut.rec"));
    ASSERT_TRUE(r.ok);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.play->Run(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.sink.items, 0);
    EXPECT_NE(err.find("ERROR: EDeserialize - [No Element Name]: Unable to deserialize QObject: QProbe\n"),
              std::string::npos)
        << err;
  }
}

// A recording decides how many entries an item's list gets; reading them
// must not take time quadratic in that count (65,535 entries took minutes).
// The test's time limit is set generously in CMake; the list is checked
// whole here.
TEST(Recording, AnItemWithTheLargestCountReplaysInOrder) {
  fwtest::TempDir dir;
  std::string recording = "QObject\nm_b2PropertyCount=65535\n";
  char line[32];
  for (unsigned i = 0; i < 65535; ++i) {
    std::snprintf(line, sizeof line, "k%x=%u\n", i, i);
    recording += line;
  }
  fwtest::WriteFile(dir.File("long.rec"), recording);
  FRAMEWORK fw;
  ASSERT_EQ(fw.AddPlugin(FW_LIBRARY_LINK), 1);
  Replay r(fw, dir.File("long.rec"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.play->Run(), 1);
  ASSERT_EQ(r.sink.items, 1);
  // "QObjectType" first, then the recorded keys up to the list's cap.
  ASSERT_EQ(r.sink.keys.size(), static_cast<size_t>(PROPERTIES::kMaxEntries));
  EXPECT_EQ(r.sink.keys[0], "QObjectType");
  for (size_t i = 1; i < r.sink.keys.size(); i += 4099) {
    std::snprintf(line, sizeof line, "k%zx", i - 1);
    EXPECT_EQ(r.sink.keys[i], line);
  }
  std::snprintf(line, sizeof line, "k%x", PROPERTIES::kMaxEntries - 2);
  EXPECT_EQ(r.sink.keys.back(), line);
}

// Recordings hold job data: created for the owner only, and never through
// a link planted at the named path.
TEST(Recording, RecordingFileIsPrivateAndLinksAreNotFollowed) {
  fwtest::TempDir dir;
  FRAMEWORK fw;
  ASSERT_EQ(fw.AddPlugin(FW_LIBRARY_LINK), 1);
  const std::string victim = dir.File("victim"), link = dir.File("planted.rec"), fresh = dir.File("fresh.rec");
  fwtest::WriteFile(victim, "keep");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  for (const std::string& name : {link, fresh}) {
    EObject* rec = fw.CreateElement("ESerialize");
    rec->m_Properties.SetProperty("Filename", name.c_str());
    ASSERT_EQ(rec->Initialize(), 1);  // an output file that cannot be opened is not reported
    QObject plain;
    EXPECT_EQ(rec->DataArrived(&plain, 0), 1);
    delete rec;
  }
  EXPECT_EQ(fwtest::ReadFile(victim), "keep");
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fwtest::ReadFile(fresh), "QObject\nm_b2PropertyCount=1\nQObjectType=QObject\n");
}
