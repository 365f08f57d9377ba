#pragma once
// The model of a caster's source table, fed with the answer to "GET /" chunk by chunk as it
// arrives, and its cache file. Owned by the main dialog; every call comes from the dialog's
// thread (no locking). It knows nothing of the window: after each chunk the dialog reads
// State(), and on the end of the table, Streams().
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sourcetable/CasterDetails.h"
#include "sourcetable/NetworkDetails.h"
#include "sourcetable/StreamDetails.h"

class CSourceTable {
  public:
    enum TableState : int {
        kNoTable = 0,     // no status line since the last Clear
        kInTable = 1,     // lines are taken
        kTableEnded = 2,  // the end line has been seen
    };

    enum class ParseResult {
        kParsed,
        kAbandoned,  // this chunk took the table text past kMaxTableBytes: the model was
                     // emptied and takes nothing more until the next Clear
        kIgnored,    // the fetch was abandoned earlier; the chunk was dropped
    };

    // One ParseData call takes at most this many lines; the rest waits for the next call.
    static constexpr std::size_t kMaxLinesPerCall = 1000;
    // Text without a line end is thrown away after a call once it grows beyond this.
    static constexpr std::size_t kMaxRestBytes = 20000;
    // A caster that never ends its table must not exhaust memory.
    static constexpr std::size_t kMaxTableBytes = 16 * 1024 * 1024;

    CSourceTable() = default;

    // Empties the records, the table text and the unparsed rest, and ends an abandoned
    // state. The cache file name is kept.
    void Clear();

    // Takes a chunk of the caster's answer; the chunk ends at its first zero byte, if any.
    ParseResult ParseData(std::string_view chunk);

    // Writes Table() to the cache file through a temporary file and a rename. False when no
    // file name is set or the file cannot be written; an earlier cache then stays intact.
    bool SaveToFile() const;

    // Reads the cache file whole, taking lines even before a status line. Every line of the
    // file is parsed, not only the first kMaxLinesPerCall. False when the file cannot be
    // opened or read, or is larger than kMaxTableBytes (never written by this program).
    bool LoadFromFile();

    void SetFileName(std::string path) { m_strFileName = std::move(path); }
    const std::string& FileName() const { return m_strFileName; }

    int State() const { return m_nState; }
    // The status line and every line after it up to the end line, each ending in CR LF.
    const std::string& Table() const { return m_strTable; }
    const std::vector<CasterDetails>& Casters() const { return m_arrCaster; }
    const std::vector<StreamDetails>& Streams() const { return m_arrStream; }
    const std::vector<NetworkDetails>& Networks() const { return m_arrNetwork; }
    // Received text not yet cut into lines.
    std::size_t PendingBytes() const { return m_strRecvBuf.size(); }

  private:
    std::size_t CutLines(std::size_t maxLines);
    void TakeLine(std::string_view line);
    void TakeRecord(std::string_view line);
    void DropOversizedRest();
    void Abandon();

    std::string m_strTable;
    int m_nState = kNoTable;
    std::string m_strRecvBuf;
    std::string m_strFileName;
    std::vector<CasterDetails> m_arrCaster;
    std::vector<StreamDetails> m_arrStream;
    std::vector<NetworkDetails> m_arrNetwork;
    bool m_bAbandoned = false;
};
