/*
 * Keeps one XML document in memory and moves it between a CXmlDom tree and a file, either as plain
 * text or as a four-byte signature followed by a zlib stream. Open reads the bytes, inflates them
 * if m_compression is set and a signature matches, and parses the result into m_doc; Save goes the
 * other way through Deflate and AtomicWriteFile. The compression flag and the signature therefore
 * have to be set before either call. Failures come back as return codes, with details in
 * m_openError or, for write errors, in m_saveError.
 */
#include "OrbelanCommon/XMLDocument.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Files.h"

namespace PLCore {

namespace {

constexpr std::array<char, 4> kDefaultSignature = {'P', 'L', 'Z', '\x01'};
constexpr std::size_t kChunk = 16384;
// Text without declaration inside a compressed file is in the system's code page.
constexpr const char* kCompressedTextEncoding = "windows-1251";
constexpr const char* kNewDocumentEncoding = "windows-1251";

// The zlib stream at the start of `in` into `out`; 0 or a zlib code, with zlib's own words for
// it in `reason`. Bytes after the end of the stream are ignored.
int Inflate(std::string_view in, std::string& out, std::string& reason)
{
    z_stream stream{};
    int ret = inflateInit(&stream);
    if (ret != Z_OK) {
        reason = stream.msg ? stream.msg : zError(ret);
        return ret;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    char buffer[kChunk];
    int result;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = kChunk;
        ret = inflate(&stream, Z_NO_FLUSH);
        if (ret == Z_STREAM_ERROR) {
            PL_ASSERT_TEXT("ret != Z_STREAM_ERROR");
            result = ret;
            break;
        }
        // No preset dictionary is supplied, so a stream asking for one counts as damaged.
        if (ret == Z_NEED_DICT)
            ret = Z_DATA_ERROR;
        if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
            result = ret;
            break;
        }
        const std::size_t produced = kChunk - stream.avail_out;
        // Checking before the append keeps the text within kMaxXmlBytes, however far a small input
        // expands.
        if (out.size() + produced > kMaxXmlBytes) {
            result = Z_MEM_ERROR;
            reason = "the XML text is larger than " + std::to_string(kMaxXmlBytes) + " bytes";
            break;
        }
        out.append(buffer, produced);
        if (ret == Z_STREAM_END) {
            result = Z_OK;
            break;
        }
        if (ret == Z_BUF_ERROR) {   // no progress: the input ended before the stream did
            result = Z_DATA_ERROR;
            reason = "unexpected end of file";
            break;
        }
    }
    if (result != Z_OK && reason.empty())
        reason = stream.msg ? stream.msg : zError(result);
    inflateEnd(&stream);
    return result;
}

// One zlib stream of `in`, default level and settings, appended to `out`; 0 or a zlib code.
int Deflate(std::string_view in, std::string& out)
{
    z_stream stream{};
    int ret = deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    if (ret != Z_OK)
        return ret;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    char buffer[kChunk];
    // All input is present from the start, so Z_FINISH is used throughout: deflate returns Z_OK
    // while the buffer is too small for the rest and Z_STREAM_END when done. A result of 40000
    // bytes takes three passes of 16384, 16384 and 7232.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = kChunk;
        ret = deflate(&stream, Z_FINISH);
        if (ret == Z_STREAM_ERROR) {
            PL_ASSERT_TEXT("ret != Z_STREAM_ERROR");
            deflateEnd(&stream);
            return ret;
        }
        out.append(buffer, kChunk - stream.avail_out);
    } while (ret == Z_OK);
    deflateEnd(&stream);
    if (ret != Z_STREAM_END) {
        PL_ASSERT_TEXT("ret == Z_STREAM_END");
        return ret;
    }
    return Z_OK;
}

bool StartsWith(const std::string& bytes, const std::array<char, 4>& signature)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), signature.data(), 4) == 0;
}

} // namespace

CXMLDocument::CXMLDocument(bool showMessages)
    : m_showMessages(showMessages), m_signature(kDefaultSignature)
{
}

CXMLDocument::~CXMLDocument() = default;

void CXMLDocument::ShowError(const std::string& text) const
{
    if (!m_showMessages)
        return;
    Platform::MessageRequest box;
    box.caption = TrOrb("Ошибка");
    box.text = text;
    box.buttons = Platform::MsgButtons::Ok;
    box.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(box);
}

// Returns 0 on success, -1 when a file cannot be read in compression mode, 1 when reading or
// parsing yields no document, 2 when memory runs out, or the zlib code of a failed Inflate. The
// previous document is closed first, so a failed call leaves none open.
int CXMLDocument::Open(const char* fileName)
{
    Close();
    // Close returns early without a document, so a name left by an earlier Save is cleared here.
    m_fileName.clear();
    m_openError.clear();
    try {
        if (!fileName || !*fileName) {
            m_doc = std::make_unique<CXmlDom>(kNewDocumentEncoding);
            return 0;
        }
        const std::string name(fileName);
        std::string bytes;
        int error = 0;
        const bool read = Platform::ReadWholeFile(name, bytes, kMaxXmlBytes, &error);
        if (!read)
            m_openError = std::strerror(error != 0 ? error : EIO);
        if (m_compression) {
            // This return shows no message box. EFBIG is let through, so a file over the size
            // limit can still reach the error message further down.
            if (!read && error != EFBIG)
                return -1;
            // The default signature is accepted next to a custom one. A file with neither is read
            // as plain XML even in compression mode.
            if (StartsWith(bytes, m_signature) || StartsWith(bytes, kDefaultSignature)) {
                std::string xml;
                m_openError.clear();
                const int result = Inflate(std::string_view(bytes).substr(4), xml, m_openError);
                if (result != 0) {
                    // Damaged data is a property of the file, not a broken assumption: the user
                    // hears why, in zlib's words.
                    ShowError(
                        FillPlaceholders(TrOrb("Ошибка при открытии файла \"%0\""), name.c_str()) +
                        "\n" + m_openError);
                    return result;
                }
                // A signed compressed document is one the program wrote: its values may be as
                // long as the program writes them.
                m_doc = CXmlDom::ParseBytes(xml, kCompressedTextEncoding, &m_openError, true);
                if (!m_doc) {
                    ShowError(TrOrb("Невозможно открыть файл \"") + name + "\".\n" +
                              m_openError);
                    return 1;
                }
                m_fileName = name;
                m_openError.clear();
                return 0;
            }
        }
        if (read)
            m_doc = CXmlDom::ParseBytes(bytes, nullptr, &m_openError);
        if (!m_doc) {
            ShowError(FillPlaceholders(TrOrb("Ошибка при открытии файла \"%0\""), name.c_str()) +
                      "\n" + m_openError);
            return 1;
        }
        m_fileName = name;
        m_openError.clear();
        return 0;
    } catch (const std::bad_alloc&) {
        m_doc.reset();
        m_openError = std::strerror(ENOMEM);
        ShowError(TrOrb("Невозможно создать экземпляр класса DOMDocument."));
        return 2;
    }
}

// A given name replaces m_fileName even if the save then fails; without one the current name is
// used. A new document has no name, so its first Save needs one.
int CXMLDocument::Save(const char* fileName)
{
    m_saveError = 0;
    if (fileName && *fileName)
        m_fileName = fileName;
    if (!m_doc) {
        PL_ASSERT_TEXT("IsOpen()");
        return -1;
    }
    if (m_fileName.empty())
        return -1;
    try {
        std::string bytes;
        int result = 0;
        if (!m_compression) {
            const CXmlNode root = m_doc->DocumentElement();
            if (root) {
                // This changes the open document itself, not a copy: the whitespace nodes stay in
                // m_doc after saving. The compressed form is written without this step.
                FormatNode(root, "", "\t");
            } else {
                PL_ASSERT_TEXT("result == 0");
                result = 1;
            }
            bytes = m_doc->EncodedXml();
        } else {
            bytes.assign(m_signature.data(), m_signature.size());
            // Deflate appends, so the signature has to be in bytes first. A failure here returns
            // before the file is touched.
            result = Deflate(m_doc->EncodedXml(), bytes);
            if (result != 0)
                return result;
        }
        m_saveError = Platform::AtomicWriteFile(m_fileName, bytes);
        if (m_saveError != 0)
            return -1;
        return result;
    } catch (const std::bad_alloc&) {
        m_saveError = ENOMEM;
        return -1;
    }
}

int CXMLDocument::Close()
{
    if (!m_doc)
        return 2;
    m_doc.reset();
    m_fileName.clear();
    return 0;
}

int CXMLDocument::SetSignature(const char* signature)
{
    if (!signature || std::strlen(signature) > 4)
        return -1;
    // Unused places are zero: "AB" is stored as A, B and two zero bytes. A rejected signature
    // leaves the old one in force.
    m_signature.fill('\0');
    std::memcpy(m_signature.data(), signature, std::strlen(signature));
    return 0;
}

} // namespace PLCore
