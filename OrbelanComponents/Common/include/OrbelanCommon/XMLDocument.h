#pragma once
// XML files. A document is saved either plain (pretty-printed with TAB indentation and CR LF
// line breaks, in its declared encoding: windows-1251 for new documents) or compressed: a
// four-byte signature followed by one zlib stream of the XML text. With compression on, Open
// tells the two forms apart by the first four bytes.

#include <array>
#include <memory>
#include <string>

#include "OrbelanCommon/Export.h"
#include "OrbelanCommon/XmlDom.h"

namespace PLCore {

class ORBCOMMON_API CXMLDocument {
public:
    // Closed, no file name, signature "PLZ" 0x01, compression off. With `showMessages`, Open
    // reports its failures in message boxes as well.
    explicit CXMLDocument(bool showMessages);
    ~CXMLDocument();
    CXMLDocument(const CXMLDocument&) = delete;
    CXMLDocument& operator=(const CXMLDocument&) = delete;

    // Opens a file; a null or empty name gives a new document declaring windows-1251, with no
    // document element yet. Results:
    //   0   opened;
    //   1   the file could not be read or is no XML document;
    //   2   no document could be created;
    //  -1   (compression on) the file cannot be opened for reading;
    //  other negative values: the zlib code of a failed decompression (-3 damaged or truncated
    //   data, -4 out of memory or more than kMaxXmlBytes of XML); its box gives zlib's reason.
    // Any document held before is released first; after a failure the object is closed.
    int Open(const char* fileName);
    int Open(const std::string& fileName) { return Open(fileName.c_str()); }
    // Why the last Open failed, for the log: the parser's message with its line, zlib's
    // message, or the system's error text. Empty after an Open that succeeded.
    const std::string& GetOpenError() const { return m_openError; }

    // Saves to `fileName`, or, when that is null or empty, to the name last opened or saved.
    // The file is replaced only once the new content is complete. Results: 0 saved; -1 the
    // file could not be written (the previous file is unchanged) or nothing is open; a zlib
    // code when the compressor failed; 1 when a plain document without document element was
    // written.
    int Save(const char* fileName = nullptr);
    int Save(const std::string& fileName) { return Save(fileName.c_str()); }
    // Why the last Save could not write its file: the system's error number (ENOSPC, EACCES
    // ...), 0 after a save that wrote it.
    int GetSaveError() const { return m_saveError; }

    // 2 when nothing was open; else releases the document, empties the file name, returns 0.
    int Close();

    // The document, owned by this object; null while closed.
    CXmlDom* Doc() const { return m_doc.get(); }
    operator CXmlDom*() const { return m_doc.get(); }
    bool IsOpen() const { return m_doc != nullptr; }
    const std::string& GetFileName() const { return m_fileName; }

    void SetCompression(bool compression) { m_compression = compression; }
    bool GetCompression() const { return m_compression; }
    // Up to four bytes, padded with 0x00. -1 (signature unchanged) for null or longer text.
    int SetSignature(const char* signature);
    void SetShowMessages(bool showMessages) { m_showMessages = showMessages; }

private:
    void ShowError(const std::string& text) const;

    bool m_compression = false;
    bool m_showMessages;
    std::string m_fileName;
    std::string m_openError;
    int m_saveError = 0;
    std::array<char, 4> m_signature;
    std::unique_ptr<CXmlDom> m_doc;
};

} // namespace PLCore
