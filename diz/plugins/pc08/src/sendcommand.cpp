/*
 * Lends raw command bytes to a pad through one reused QPrintCommand; Initialize has to come first,
 * and one failed send leaves m_fRefused set.
 */
#include <diz/printercommand.h>
#include <diz/qprintcommand.h>
#include <zyta/pad.h>

#include <new>

SendCommand::~SendCommand() { delete m_pCommand; }

int SendCommand::Initialize(ZYTA::SOURCEPAD* pad) {
  m_pPad = pad;
  if (!m_pCommand) m_pCommand = new (std::nothrow) QPrintCommand();
  return m_pCommand ? 1 : 0;
}

int SendCommand::SendPrintCommand(const unsigned char* command, uint32_t length) {
  int answer = 0;
  if (m_pCommand && m_pPad) {
    // The item only lends the bytes on; nothing writes through it.
    m_pCommand->m_pbCommand = const_cast<unsigned char*>(command);
    m_pCommand->m_b4CommandByteLength = length;
    answer = m_pPad->Push(m_pCommand);
    // The bytes belong to the caller, so the reused item must not keep pointing at them.
    m_pCommand->m_pbCommand = nullptr;
    m_pCommand->m_b4CommandByteLength = 0;
  }
  if (!answer) m_fRefused = true;
  return answer;
}
