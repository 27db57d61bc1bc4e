/*
 * Builds a pipeline from a text pipe file and runs it as a single element, which can itself sit
 * inside another pipeline. BuildPipe() reads the file line by line and ProcessTokens() carries out
 * each command at once, adding elements, setting properties and noting connections by element
 * index. Initialize() then initializes the elements, which creates their pads, before it joins
 * those pads, and Run() hands over to the element named by "SinkElement". The calls must come in
 * that order. The pipeline owns its elements and connections.
 */
#include "zyta/epipeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "zyta/framework.h"
#include "zyta/fwstdcstring.h"

namespace ZYTA {

const char* const EPipeline::m_pachProperties[] = {"EObjectType", "Name", "SinkElement", "SourceElement",
                                                   "SingleThreaded", nullptr};

namespace {

const unsigned kGrowStep = 16;
const int kMaxWords = 15;
// Characters taken by one fgets call, line feed included, so a pipe-file line may hold at most 254
// characters before its line feed.
const int kPipeLineLength = 255;

enum class PipeCommand { Plugin, FwProp, Pipe, Element, Property, Sink, Source, Connect, Config };

// The pipe-file commands in the order the keywords are matched, with the
// words each needs (keyword included).
struct PipeCommandEntry {
  const char* keyword;
  int wordsNeeded;
  PipeCommand command;
};

const PipeCommandEntry kPipeCommands[] = {
    {"plugin", 2, PipeCommand::Plugin},   {"fwprop", 3, PipeCommand::FwProp},     {"pipe", 2, PipeCommand::Pipe},
    {"element", 2, PipeCommand::Element}, {"property", 3, PipeCommand::Property}, {"sink", 2, PipeCommand::Sink},
    {"source", 2, PipeCommand::Source},   {"connect", 5, PipeCommand::Connect},   {"config", 3, PipeCommand::Config},
};

const PipeCommandEntry* FindPipeCommand(const char* keyword) {
  for (const PipeCommandEntry& entry : kPipeCommands)
    if (fwstrcmp(entry.keyword, keyword) == 0) return &entry;
  return nullptr;
}

// Splits `line` in place at blanks and tabs; answers the number of words.
int SplitWords(char* line, char** words) {
  int count = 0;
  char* p = line;
  // The words are pointers into the line and last only until the next line is read over it. There
  // is no quoting, so a property value cannot contain a blank.
  while (*p && count < kMaxWords) {
    while (*p == ' ' || *p == '\t') ++p;
    // Only trailing blanks were left, so no empty word is counted; a blank line gives 0 words.
    if (!*p) break;
    words[count++] = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    // The blank after a word becomes its terminator. At the end of the line the existing
    // terminator serves, and p must not step past it.
    if (*p) *p++ = '\0';
  }
  return count;
}

// Text that does not start with a number gives pad 0. The base is fixed at 10, so "010" is pad 10.
unsigned short PadNumber(const char* text) { return static_cast<unsigned short>(std::strtol(text, nullptr, 10)); }

}  // namespace

EPipeline::EPipeline()
    : m_b4ElementCapacity(0),
      m_b4ElementCount(0),
      m_ppElements(nullptr),
      m_ppConnections(nullptr),
      m_b2ConnectionCapacity(0),
      m_b2ConnectionCount(0),
      m_pSinkElement(nullptr) {
  m_Properties.SetProperty("EObjectType", "EPipeline", "Standard");
}

EPipeline::~EPipeline() {
  for (Byte4Type i = 0; i < m_b4ElementCount; ++i) delete m_ppElements[i];
  std::free(m_ppElements);
  // Connections hold element indexes rather than pointers, so they can be freed after the
  // elements.
  for (unsigned i = 0; i < m_b2ConnectionCount; ++i) delete m_ppConnections[i];
  std::free(m_ppConnections);
}

EObject* EPipeline::GetElement(Byte4Type index) const {
  return index < m_b4ElementCount ? m_ppElements[index] : nullptr;
}

// The first element with a matching "Name" wins, and one without a name is never found. The index
// is 16 bits wide, so the search ends at element 65535. *index is left alone when nothing matches.
int EPipeline::FindElement(const char* name, unsigned short* index) {
  if (!name || !index) return 0;
  for (Byte4Type i = 0; i < m_b4ElementCount && i <= 0xFFFF; ++i) {
    const char* n = m_ppElements[i]->m_Properties.GetValue("Name", "Standard");
    if (n && fwstrcmp(n, name) == 0) {
      *index = static_cast<unsigned short>(i);
      return 1;
    }
  }
  return 0;
}

// Resolves a property of the pipeline whose value is an element's name. An unset property and a
// name that matches no element both give null.
EObject* EPipeline::FindNamedElement(const char* propertyKey) {
  const char* name = m_Properties.GetValue(propertyKey, "Standard");
  unsigned short index = 0;
  if (!name || !FindElement(name, &index)) return nullptr;
  return m_ppElements[index];
}

int EPipeline::SetElementProperty(const char* elementName, const char* key, const char* value) {
  unsigned short index = 0;
  if (!FindElement(elementName, &index)) return 0;
  return m_ppElements[index]->m_Properties.SetProperty(key, value, "Standard");
}

int EPipeline::GetElementProperty(const char* elementName, const char* key, char* buffer, unsigned short size) {
  unsigned short index = 0;
  if (!FindElement(elementName, &index)) return 0;
  return m_ppElements[index]->m_Properties.GetProperty(key, buffer, size, nullptr, "Standard");
}

int EPipeline::GetElementProperty(const char* elementName, const char* key, unsigned short* value) {
  unsigned short index = 0;
  if (!FindElement(elementName, &index)) return 0;
  return m_ppElements[index]->m_Properties.GetProperty(key, value, static_cast<uint16_t>(0), "Standard");
}

// On success the pipeline owns the element; on 0 it stays with the caller, who has to delete it as
// ProcessTokens() does.
int EPipeline::AddElement(EObject* element) {
  if (!element) return 0;
  if (m_b4ElementCount == m_b4ElementCapacity) {
    // Keeps the grown array's size in bytes within 32 bits, since the sizes are cast to Byte4Type
    // below. With 8-byte pointers, growth is refused above a capacity of 536,870,895.
    if (m_b4ElementCapacity > 0xFFFFFFFFu / sizeof(EObject*) - kGrowStep) return 0;
    Byte4Type grown = m_b4ElementCapacity + kGrowStep;
    if (!fwrealloc(m_ppElements, static_cast<Byte4Type>(m_b4ElementCapacity * sizeof(EObject*)),
                   static_cast<Byte4Type>(grown * sizeof(EObject*))))
      return 0;
    m_b4ElementCapacity = grown;
  }
  m_ppElements[m_b4ElementCount++] = element;
  return 1;
}

// The names are resolved here, so both elements must already be added and named. The pad numbers
// are merely stored, because the pads may not exist until Initialize().
int EPipeline::Connect(const char* sourceName, unsigned short sourcePad, const char* sinkName,
                       unsigned short sinkPad) {
  unsigned short source = 0, sink = 0;
  if (!FindElement(sourceName, &source) || !FindElement(sinkName, &sink)) return 0;
  if (m_b2ConnectionCount == m_b2ConnectionCapacity) {
    // The limit is 65519: a capacity of 65504 can still grow to 65520, and the next step, which
    // would not fit 16 bits, is refused.
    if (m_b2ConnectionCapacity > 0xFFFF - kGrowStep) return 0;
    unsigned short grown = static_cast<unsigned short>(m_b2ConnectionCapacity + kGrowStep);
    if (!fwrealloc(m_ppConnections, m_b2ConnectionCapacity * sizeof(Connection*), grown * sizeof(Connection*)))
      return 0;
    m_b2ConnectionCapacity = grown;
  }
  Connection* c = new (std::nothrow) Connection{source, sourcePad, sink, sinkPad};
  if (!c) return 0;
  m_ppConnections[m_b2ConnectionCount++] = c;
  return 1;
}

int EPipeline::Initialize() {
  // All elements go first because they create their pads in their own Initialize(); a connection
  // looked up earlier would find none. The first failure ends the loop.
  for (Byte4Type i = 0; i < m_b4ElementCount; ++i)
    if (!m_ppElements[i]->Initialize()) return 0;
  for (unsigned i = 0; i < m_b2ConnectionCount; ++i) {
    const Connection* c = m_ppConnections[i];
    EObject* source = GetElement(c->b2SourceElement);
    EObject* sink = GetElement(c->b2SinkElement);
    if (!source || !sink) {
      std::fprintf(stderr, "EPipeline::Initialize(): No sink or source element\n");
      return 0;
    }
    // A nested pipeline answers these calls with the pads of its own source or sink element, so it
    // can be connected like any other element.
    SOURCEPAD* out = source->GetSourcePad(c->b2SourcePad);
    SINKPAD* in = sink->GetSinkPad(c->b2SinkPad);
    if (!out || !in) {
      std::fprintf(stderr, "EPipeline::Initialize(): No sink or source pad\n");
      return 0;
    }
    // Only the source pad is given its peer, since a push travels from there to the sink pad's
    // owner.
    out->SetPeer(in);
  }
  // Looked up once so that Run() need not search by name. A missing sink element is no error here,
  // which lets a nested pipeline that is never run do without one; Run() reports it.
  m_pSinkElement = FindNamedElement("SinkElement");
  return 1;
}

int EPipeline::DataArrived(QObject*, unsigned short) { return 0; }

// Runs the sink element once and passes its answer back; any repetition is up to the caller.
int EPipeline::Run() {
  if (!m_pSinkElement) {
    std::fprintf(stderr, "EPipeline::Run(): Error: No sink element.\n");
    return 0;
  }
  return m_pSinkElement->Run();
}

// The pad queries search by name on each call instead of using m_pSinkElement, so they also work
// before Initialize() has set it.
unsigned short EPipeline::GetSinkPadCount() {
  EObject* e = FindNamedElement("SinkElement");
  return e ? e->GetSinkPadCount() : 0;
}

SINKPAD* EPipeline::GetSinkPad(unsigned short index) {
  EObject* e = FindNamedElement("SinkElement");
  return e ? e->GetSinkPad(index) : nullptr;
}

unsigned short EPipeline::GetSourcePadCount() {
  EObject* e = FindNamedElement("SourceElement");
  return e ? e->GetSourcePadCount() : 0;
}

SOURCEPAD* EPipeline::GetSourcePad(unsigned short index) {
  EObject* e = FindNamedElement("SourceElement");
  return e ? e->GetSourcePad(index) : nullptr;
}

// Without the configuration arguments, elements are created with no section read for them; config
// lines in the file still work.
int EPipeline::BuildPipe(const char* path) { return BuildPipeAt(path, false, 0, nullptr, 0); }

int EPipeline::BuildPipe(const char* path, unsigned short readConfig, const char* configPath) {
  return BuildPipeAt(path, true, readConfig, configPath, 0);
}

// Stops at the first line that fails. Elements added up to then stay in the pipeline and are freed
// by its destructor.
int EPipeline::BuildPipeAt(const char* path, bool withConfig, unsigned short readConfig, const char* configPath,
                           unsigned depth) {
  if (!m_pFramework) {
    std::fprintf(stderr, "Framework has not been set on EPipeline.\n");
    return 0;
  }
  if (!path) path = "";
  std::fprintf(stderr, "Processing pipe file: %s\n", path);
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "Unable to open pipefile %s\n", path);
    return 0;
  }
  char line[kPipeLineLength + 1];
  char* words[kMaxWords];
  // Kept across lines: property and config lines act on the element or nested pipe made most
  // recently.
  EObject* current = nullptr;
  int ok = 1;
  while (std::fgets(line, sizeof line, f)) {
    // Removes carriage returns as well, so files with either kind of line end give the same words.
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    int count = SplitWords(line, words);
    // A '#' marks a comment only at the start of the first word; later in a line it is part of an
    // ordinary word.
    if (count == 0 || words[0][0] == '#') continue;
    if (!ProcessTokens(words, count, &current, withConfig, readConfig, configPath, depth)) {
      ok = 0;
      break;
    }
  }
  std::fclose(f);
  return ok;
}

int EPipeline::ProcessTokens(char** words, int count, EObject** current, bool withConfig,
                             unsigned short readConfig, const char* configPath, unsigned depth) {
  const PipeCommandEntry* entry = FindPipeCommand(words[0]);
  if (!entry) {
    std::fprintf(stderr, "Unknown token %s\n", words[0]);
    return 0;
  }
  // The count includes the keyword, so a bare "sink" has 1 of its 2 words and fails. Words beyond
  // the needed number are ignored.
  if (count < entry->wordsNeeded) {
    std::fprintf(stderr, "Missing arguments for %s\n", words[0]);
    return 0;
  }
  switch (entry->command) {
    case PipeCommand::Plugin:
      std::fprintf(stderr, "Loading %s\n", words[1]);
      if (!m_pFramework->AddPlugin(words[1])) {
        std::fprintf(stderr, "Could not load plugin %s\n", words[1]);
        return 0;
      }
      return 1;
    case PipeCommand::FwProp:
      std::fprintf(stderr, "Setting framework property %s to %s\n", words[1], words[2]);
      m_pFramework->m_Properties.SetProperty(words[1], words[2], "Standard");
      return 1;
    case PipeCommand::Pipe: {
      EPipeline* nested = new (std::nothrow) EPipeline();
      if (!nested) {
        std::fprintf(stderr, "Could not build pipe %s\n", words[1]);
        return 0;
      }
      // Must come before the build, as BuildPipeAt() refuses to work without a framework.
      nested->SetFramework(m_pFramework);
      int built = 0;
      // The outermost file has depth 0. The limit stops a pipe file that includes itself: at that
      // point built stays 0, and the failure travels back through every enclosing file.
      if (depth + 1 < kMaxPipeDepth)
        built = nested->BuildPipeAt(words[1], withConfig, readConfig, configPath, depth + 1);
      // Until AddElement() succeeds the nested pipeline belongs to this function; deleting it also
      // frees whatever elements it had gathered.
      if (!built || !AddElement(nested)) {
        delete nested;
        std::fprintf(stderr, "Could not build pipe %s\n", words[1]);
        return 0;
      }
      *current = nested;
      return 1;
    }
    case PipeCommand::Element: {
      std::fprintf(stderr, "Instantiating %s\n", words[1]);
      EObject* element = m_pFramework->CreateElement(words[1]);
      if (!element) {
        std::fprintf(stderr, "Creation of element failed.\n");
        return 0;
      }
      // Reads the section named like the class word, before any property line can reach the
      // element. The answer is not checked, so an element without a section is still added,
      // whereas a failing config line ends the build.
      if (withConfig && readConfig) element->m_Properties.ReadConfig(configPath, words[1]);
      if (!AddElement(element)) {
        delete element;
        std::fprintf(stderr, "Unable to add element.\n");
        return 0;
      }
      *current = element;
      return 1;
    }
    case PipeCommand::Property:
      std::fprintf(stderr, "Setting property %s to %s\n", words[1], words[2]);
      // Before the first element or pipe line there is nothing to set, and the line is passed over
      // without failing.
      if (*current) (*current)->m_Properties.SetProperty(words[1], words[2], "Standard");
      return 1;
    case PipeCommand::Sink:
      std::fprintf(stderr, "Setting sink element to %s\n", words[1]);
      // Only the name is stored, so the sink line may stand before the element it names; the
      // lookup comes later.
      m_Properties.SetProperty("SinkElement", words[1], "Standard");
      return 1;
    case PipeCommand::Source:
      std::fprintf(stderr, "Setting source element to %s\n", words[1]);
      m_Properties.SetProperty("SourceElement", words[1], "Standard");
      return 1;
    case PipeCommand::Connect:
      std::fprintf(stderr, "Connecting %s(%s) -> %s(%s)\n", words[1], words[2], words[3], words[4]);
      // "connect a 0 b 1" joins source pad 0 of a to sink pad 1 of b, where a and b are values of
      // the "Name" property, not class names.
      if (!Connect(words[1], PadNumber(words[2]), words[3], PadNumber(words[4]))) {
        std::fprintf(stderr, "Unable to connect pipe\n");
        return 0;
      }
      return 1;
    case PipeCommand::Config:
      std::fprintf(stderr, "Reading config file %s, section %s\n", words[1], words[2]);
      // With no current element the file is not read and the line counts as done.
      if (*current && !(*current)->m_Properties.ReadConfig(words[1], words[2])) {
        std::fprintf(stderr, "Unable to read config file/section.\n");
        return 0;
      }
      return 1;
  }
  return 0;
}

}  // namespace ZYTA
