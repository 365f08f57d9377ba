#include "settings/XmlDocument.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "settings/AtomicFile.h"

namespace settings {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration |
                                   // keeps a value made only of blanks, such as " "
                                   pugi::parse_ws_pcdata_single;
constexpr const char* kLineEnd = "\r\n";

// XML 1.0 cannot carry these even as character references; a value holding one would make
// the whole file unreadable, so they are left out.
bool IsForbiddenControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

// Line breaks become references so that a value stays on its line and survives the
// reader's end-of-line normalisation.
std::string Escape(std::string_view text, bool inAttribute) {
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
    const std::string text = Escape(TextOf(node), false);
    if (!HasChildElements(node)) {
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

// Forbidden characters are dropped here, before the tree holds the value.
void SetText(pugi::xml_node element, std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        if (!IsForbiddenControl(static_cast<unsigned char>(c))) text += c;
    }
    if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

pugi::xml_node NextElementNamed(const pugi::xml_node& parent, const pugi::xml_node& after,
                                std::string_view name) {
    pugi::xml_node node = after ? after.next_sibling() : parent.first_child();
    for (; node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element && name == node.name()) return node;
    }
    return {};
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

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
    m_parent = m_document;
    m_current = {};
    m_child = {};
}

bool XmlDocument::StartDocument(std::string_view text) {
    pugi::xml_document fresh;
    const pugi::xml_parse_result result =
        fresh.load_buffer(text.data(), text.size(), kParseOptions | pugi::parse_fragment);
    if (!result) return false;
    m_document.reset(fresh);
    ResetCursor();
    return true;
}

void XmlDocument::AddElement(std::string_view name, std::string_view value) {
    const std::string tag(name);
    const pugi::xml_node added = m_current ? m_parent.insert_child_after(tag.c_str(), m_current)
                                           : m_parent.append_child(tag.c_str());
    SetText(added, value);
    m_current = added;
    m_child = {};
}

bool XmlDocument::SetAttribute(std::string_view name, std::string_view value) {
    if (!m_current) return false;
    const std::string key(name);
    pugi::xml_attribute attribute = m_current.attribute(key.c_str());
    if (!attribute) attribute = m_current.append_attribute(key.c_str());
    return attribute.set_value(std::string(value).c_str());
}

bool XmlDocument::AddChildElement(std::string_view name, std::string_view value) {
    if (!m_current) return false;
    const pugi::xml_node added = m_current.append_child(std::string(name).c_str());
    SetText(added, value);
    m_child = added;
    return true;
}

bool XmlDocument::Enter() {
    if (!m_current) return false;
    m_parent = m_current;
    m_current = {};
    m_child = {};
    return true;
}

bool XmlDocument::Leave() {
    if (m_parent == m_document) return false;
    m_current = m_parent;
    m_parent = m_parent.parent();
    m_child = {};
    return true;
}

bool XmlDocument::FindElement(std::string_view name) {
    const pugi::xml_node found = NextElementNamed(m_parent, m_current, name);
    if (!found) return false;
    m_current = found;
    m_child = {};
    return true;
}

bool XmlDocument::FindChildElement(std::string_view name) {
    if (!m_current) return false;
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
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    pugi::xml_document parsed;
    if (!parsed.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto)) {
        return false;
    }
    if (CountElements(parsed) != 1) return false;
    m_document.reset(parsed);
    ResetCursor();
    return true;
}

bool XmlDocument::Save(const std::string& path) const {
    const std::string bytes = Serialize();
    constexpr mode_t kMode = S_IRUSR | S_IWUSR;
    return FileHolds(path, bytes, kMode) || ReplaceFileContents(path, bytes, kMode);
}

std::string XmlDocument::Serialize() const {
    std::string out;
    for (const pugi::xml_node& node : m_document.children()) WriteNode(node, out);
    return out;
}

}  // namespace settings
