/*
 * Holds the settings in a pugixml tree and moves a cursor of three node handles through it: the
 * level's parent, the current element and its current child. Each adding, finding, entering and
 * leaving method updates these, and ResetCursor puts them back at the document's top. Element
 * values enter the tree through SetText, which drops bytes that XML 1.0 or UTF-8 cannot carry.
 * Load reads the raw bytes itself, parses them into a separate document and swaps it in only after
 * the UTF-8 and single-root checks pass. Serialize writes the tree by hand, one element per CR LF
 * line, and Save skips the write when the file already holds those bytes.
 */
#include "settings/XmlDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/Translate.h"
#include "platform/UniqueFd.h"
#include "settings/AtomicFile.h"

namespace settings {

namespace {

// parse_declaration keeps the <?xml ...?> node in the tree so that Serialize writes it back.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration |
                                   // keeps a value made only of blanks, such as " "
                                   pugi::parse_ws_pcdata_single;
constexpr const char* kLineEnd = "\r\n";

// XML 1.0 cannot carry these even as character references; a value holding one would make
// the whole file unreadable, so they are left out.
bool IsForbiddenControl(unsigned char c) {
    // Tab, CR and LF are the only characters below 0x20 that may appear.
    return c < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

// Line breaks become references so that a value stays on its line and survives the
// reader's end-of-line normalisation.
std::string Escape(std::string_view text, bool inAttribute) {
    // Double quotes are escaped only inside attributes, which WriteAttributes delimits with them;
    // for example "a\r\nb" becomes "a&#13;&#10;b".
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '"':
                if (inAttribute) {
                    out += "&quot;";
                } else {
                    out += c;
                }
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool IsText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Only direct text and CDATA children are joined, so text on either side of a child element
// becomes one string; comments are skipped.
std::string TextOf(const pugi::xml_node& element) {
    std::string text;
    for (const pugi::xml_node& child : element.children()) {
        if (IsText(child)) text += child.value();
    }
    return text;
}

bool HasChildElements(const pugi::xml_node& element) {
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_element) return true;
    }
    return false;
}

void WriteAttributes(const pugi::xml_node& node, std::string& out) {
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        out += ' ';
        out += attribute.name();
        out += "=\"";
        out += Escape(attribute.value(), true);
        out += '"';
    }
}

// Node types other than declarations and elements, such as comments, are not written.
void WriteNode(const pugi::xml_node& node, std::string& out) {
    if (node.type() == pugi::node_declaration) {
        out += "<?";
        out += node.name();
        WriteAttributes(node, out);
        out += "?>";
        out += kLineEnd;
        return;
    }
    if (node.type() != pugi::node_element) return;  // text is written with its element

    out += '<';
    out += node.name();
    WriteAttributes(node, out);
    // All of the element's own text is written right after the start tag, so <a>x<b/>y</a> comes
    // out as "<a>xy", then "<b/>", then "</a>", each on its own line.
    const std::string text = Escape(TextOf(node), false);
    if (!HasChildElements(node)) {
        // An element with no text and no child elements becomes a self-closing tag.
        out += text.empty() ? "/>" : ">" + text + "</" + node.name() + ">";
        out += kLineEnd;
        return;
    }
    out += '>';
    out += text;
    out += kLineEnd;
    for (const pugi::xml_node& child : node.children()) WriteNode(child, out);
    out += "</";
    out += node.name();
    out += '>';
    out += kLineEnd;
}

// The length of the well-formed UTF-8 sequence at bytes[at], or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    // Lead bytes C0, C1 and F5 to FF never start a valid sequence, so they fall to the else
    // branch. For example, E2 82 AC gives length 3 and code 0x20AC, which is at least 0x800.
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x80) return 1;
    std::size_t length = 0;
    unsigned min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes counts as invalid.
    if (at + length > bytes.size()) return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    unsigned code = c & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The offset of the first byte that does not belong to well-formed UTF-8, or npos.
std::size_t FirstInvalidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        // Scanning stops at the first byte that does not start a well-formed sequence.
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

// Forbidden characters are dropped here, before the tree holds the value, and so are bytes
// that are not UTF-8 (a character reference to a surrogate reads as such): the file says it
// is UTF-8, and a reader refuses it when it is not.
void SetText(pugi::xml_node element, std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t length = Utf8SequenceLength(value, i);
        // A multi-byte character is always kept; a single byte is kept unless it is a forbidden
        // control.
        const bool kept = length > 1 || (length == 1 &&
                                         !IsForbiddenControl(static_cast<unsigned char>(value[i])));
        if (kept) text.append(value.substr(i, length));
        // An invalid byte is skipped by itself, so the bytes after it are tried again as new
        // sequences.
        i += std::max<std::size_t>(length, 1);
    }
    // When nothing is left, no text node is added, and the element is written as an empty tag.
    if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

pugi::xml_node NextElementNamed(const pugi::xml_node& parent, const pugi::xml_node& after,
                                std::string_view name) {
    // A null "after" means the search starts at the parent's first child; it stops at the last
    // sibling and never wraps around.
    pugi::xml_node node = after ? after.next_sibling() : parent.first_child();
    for (; node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element && name == node.name()) return node;
    }
    return {};
}

std::string SystemReason(int error) {
    return std::system_category().message(error);
}

// The whole file into bytes; false with the reason in error when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, XmlLoadError& error) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        // errno is read before anything else can change it; only ENOENT marks the file as missing.
        error.missing = errno == ENOENT;
        error.reason = SystemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        error.reason = SystemReason(errno);
        return false;
    }
    // Directories and other files that are not regular are refused with a translated reason, and
    // missing stays false.
    if (!S_ISREG(st.st_mode)) {
        error.reason =
            S_ISDIR(st.st_mode) ? platform::Tr("这是一个文件夹") : platform::Tr("这不是普通文件");
        return false;
    }
    bytes.clear();
    char buffer[16384];
    for (;;) {
        // A read interrupted by a signal is retried; a read of 0 bytes marks the end of the file.
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            error.reason = SystemReason(errno);
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Line and column (from 1, in characters) of a byte offset into UTF-8 text.
void PlaceOf(std::string_view bytes, std::size_t offset, XmlLoadError& error) {
    offset = std::min(offset, bytes.size());
    error.line = 1;
    error.column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            ++error.line;
            error.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++error.column;  // continuation bytes belong to the character before
        }
    }
}

// Only element nodes count, so a declaration or a comment next to the root does not count as a
// second root.
std::size_t CountElements(const pugi::xml_node& parent) {
    std::size_t count = 0;
    for (const pugi::xml_node& child : parent.children()) {
        if (child.type() == pugi::node_element) ++count;
    }
    return count;
}

}  // namespace

XmlDocument::XmlDocument() {
    ResetCursor();
}

void XmlDocument::ResetCursor() {
    // Assigning the document yields its root node, which is the parent of the top level.
    m_parent = m_document;
    m_current = {};
    m_child = {};
}

bool XmlDocument::StartDocument(std::string_view text) {
    // The text is parsed with parse_fragment, so a declaration alone or several elements are
    // accepted. On failure the old document and cursor are left untouched.
    pugi::xml_document fresh;
    const pugi::xml_parse_result result =
        fresh.load_buffer(text.data(), text.size(), kParseOptions | pugi::parse_fragment);
    if (!result) return false;
    // reset copies the parsed tree into m_document, and the old cursor handles no longer refer to
    // it, so the cursor is reset.
    m_document.reset(fresh);
    ResetCursor();
    return true;
}

void XmlDocument::AddElement(std::string_view name, std::string_view value) {
    const std::string tag(name);
    // With a current element, the new one goes right after it, so adding after a FindElement
    // inserts at the place found.
    const pugi::xml_node added = m_current ? m_parent.insert_child_after(tag.c_str(), m_current)
                                           : m_parent.append_child(tag.c_str());
    SetText(added, value);
    m_current = added;
    // A new element has no children yet, so any current child is cleared.
    m_child = {};
}

bool XmlDocument::SetAttribute(std::string_view name, std::string_view value) {
    if (!m_current) return false;
    const std::string key(name);
    pugi::xml_attribute attribute = m_current.attribute(key.c_str());
    if (!attribute) attribute = m_current.append_attribute(key.c_str());
    // The attribute value is stored as given; unlike element text, it does not pass through
    // SetText.
    return attribute.set_value(std::string(value).c_str());
}

bool XmlDocument::AddChildElement(std::string_view name, std::string_view value) {
    if (!m_current) return false;
    // Unlike AddElement, a new child always goes at the end, not after the current child.
    const pugi::xml_node added = m_current.append_child(std::string(name).c_str());
    SetText(added, value);
    m_child = added;
    return true;
}

bool XmlDocument::Enter() {
    if (!m_current) return false;
    // The new level starts with no current element, so the next FindElement searches from its
    // first child.
    m_parent = m_current;
    m_current = {};
    m_child = {};
    return true;
}

bool XmlDocument::Leave() {
    // At the top level, m_parent is the document's root, and there is nothing to leave.
    if (m_parent == m_document) return false;
    m_current = m_parent;
    // The entered element becomes current again, so later searches at this level continue after
    // it.
    m_parent = m_parent.parent();
    m_child = {};
    return true;
}

bool XmlDocument::FindElement(std::string_view name) {
    // The search starts after m_current, or at the first element when there is none.
    const pugi::xml_node found = NextElementNamed(m_parent, m_current, name);
    if (!found) return false;
    m_current = found;
    m_child = {};
    return true;
}

bool XmlDocument::FindChildElement(std::string_view name) {
    if (!m_current) return false;
    // The child search starts after m_child and does not move m_current.
    const pugi::xml_node found = NextElementNamed(m_current, m_child, name);
    if (!found) return false;
    m_child = found;
    return true;
}

std::string XmlDocument::Text() const {
    return m_current ? TextOf(m_current) : std::string();
}

std::string XmlDocument::ChildText() const {
    return m_child ? TextOf(m_child) : std::string();
}

bool XmlDocument::Load(const std::string& path) {
    XmlLoadError ignored;  // the caller only needs to know whether it loaded
    return Load(path, ignored);
}

bool XmlDocument::Load(const std::string& path, XmlLoadError& error) {
    // The error is emptied first, so no line or column from an earlier failure remains.
    error = {};
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
    if (!result) {
        error.reason = result.description();
        // The offset counts in the parser's own copy, which is these bytes for UTF-8.
        if (result.encoding == pugi::encoding_utf8) PlaceOf(bytes, result.offset, error);
        return false;
    }
    // A successful parse does not guarantee valid UTF-8, so the bytes are scanned, and the first
    // bad byte is reported with its place.
    if (result.encoding == pugi::encoding_utf8) {
        if (const std::size_t bad = FirstInvalidUtf8(bytes); bad != std::string_view::npos) {
            error.reason = platform::Tr("不是有效的UTF-8文本");
            PlaceOf(bytes, bad, error);
            return false;
        }
    }
    // No element, or several elements at the top level, is refused; m_document still holds the
    // previous tree.
    if (CountElements(parsed) != 1) {
        error.reason = platform::Tr("文档必须正好有一个根元素");
        return false;
    }
    m_document.reset(parsed);
    ResetCursor();
    return true;
}

bool XmlDocument::Save(const std::string& path) const {
    const std::string bytes = Serialize();
    // The file mode is 0600, read and write for the owner only.
    constexpr mode_t kMode = S_IRUSR | S_IWUSR;
    // The file is replaced only when it does not already hold exactly these bytes.
    return FileHolds(path, bytes, kMode) || ReplaceFileContents(path, bytes, kMode);
}

std::string XmlDocument::Serialize() const {
    std::string out;
    // Only the document's top-level nodes are visited here; WriteNode goes down through each
    // element's children.
    for (const pugi::xml_node& node : m_document.children()) WriteNode(node, out);
    return out;
}

}  // namespace settings
