// A pipeline: an element that owns other elements and the connections between
// them, built in code or from a pipe file. Seen from outside, its input pads
// are those of the element named by "SinkElement", its output pads those of
// the element named by "SourceElement".
//
// Pipe file: one command per line, words separated by blanks or tabs, '#'
// starts a comment line:
//   plugin <library>          fwprop <key> <value>      pipe <pipe file>
//   element <type>            property <key> <value>    sink <name>
//   source <name>             connect <src> <pad> <sink> <pad>
//   config <file> <section>
#pragma once

#include "zyta/eobject.h"
#include "zyta/types.h"

namespace ZYTA {

class EPipeline : public EObject {
 public:
  // Nested "pipe" lines deeper than this fail, so a pipe file that includes
  // itself ends with "Could not build pipe" instead of exhausting the stack.
  static constexpr unsigned kMaxPipeDepth = 16;
  // Names of the pipeline's own properties.
  static const char* const m_pachProperties[];

  EPipeline();
  ~EPipeline() override;  // deletes its elements and connections

  // Initialises every element in order, then joins the connections, then
  // caches the sink element.
  int Initialize() override;
  // Always 0: objects enter through the sink element's pads.
  int DataArrived(QObject* item, unsigned short sinkPadIndex) override;
  // Run of the sink element.
  int Run() override;
  unsigned short GetSinkPadCount() override;
  SINKPAD* GetSinkPad(unsigned short index) override;
  unsigned short GetSourcePadCount() override;
  SOURCEPAD* GetSourcePad(unsigned short index) override;

  virtual int SetElementProperty(const char* elementName, const char* key, const char* value);
  virtual int GetElementProperty(const char* elementName, const char* key, char* buffer, unsigned short size);
  virtual int GetElementProperty(const char* elementName, const char* key, unsigned short* value);
  // On 1 the pipeline owns the element; on 0 (null element, no room) the
  // caller keeps it.
  virtual int AddElement(EObject* element);
  // Looks both elements up by "Name" now; pads are resolved by Initialize.
  virtual int Connect(const char* sourceName, unsigned short sourcePad, const char* sinkName,
                      unsigned short sinkPad);

  int FindElement(const char* name, unsigned short* index);
  Byte4Type GetElementCount() const { return m_b4ElementCount; }
  EObject* GetElement(Byte4Type index) const;
  unsigned short GetConnectionCount() const { return m_b2ConnectionCount; }

  // Builds the pipeline from a pipe file; needs the framework to be set.
  // With readConfig nonzero every "element" line first reads the section
  // named after the element type from `configPath`.
  int BuildPipe(const char* path);
  int BuildPipe(const char* path, unsigned short readConfig, const char* configPath);

 protected:
  struct Connection {
    unsigned short b2SourceElement;
    unsigned short b2SourcePad;
    unsigned short b2SinkElement;
    unsigned short b2SinkPad;
  };

  int BuildPipeAt(const char* path, bool withConfig, unsigned short readConfig, const char* configPath,
                  unsigned depth);
  // Executes one pipe-file line already split into words.
  int ProcessTokens(char** words, int count, EObject** current, bool withConfig, unsigned short readConfig,
                    const char* configPath, unsigned depth);
  EObject* FindNamedElement(const char* propertyKey);

  Byte4Type m_b4ElementCapacity;
  Byte4Type m_b4ElementCount;
  EObject** m_ppElements;
  Connection** m_ppConnections;
  unsigned short m_b2ConnectionCapacity;
  unsigned short m_b2ConnectionCount;
  EObject* m_pSinkElement;  // cached by Initialize, owned through m_ppElements
};

}  // namespace ZYTA
