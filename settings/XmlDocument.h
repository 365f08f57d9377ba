#pragma once
// A small XML document with a cursor, holding exactly what the settings file needs: build a
// document element by element, write it one element to a line with CR LF, and read it back by
// searching forward for names. A value object for one thread at a time; failures are results,
// never exceptions.
//
// The cursor has a level (the children of one parent, the document at first), a current
// element at that level and a current child of the current element. A search at a level
// starts after the element last found there (at the first element after entering), never
// wraps around, and leaves the position as it was when nothing is found. So an element that
// stands before the last one found is not found again.
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace settings {

// Why a file could not be loaded, for the user: the reason, and its place when the parser
// knows one (line and column count from 1; 0 when there is no place).
struct XmlLoadError {
    bool missing = false;  // there is no file at all
    std::string reason;
    int line = 0;
    int column = 0;
};

class XmlDocument {
  public:
    XmlDocument();
    // The cursor refers into the document it was made with: neither copied nor moved.
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Starts a new document from text (such as the declaration); the cursor goes to the top
    // level with no current element. False when the text is not well-formed.
    bool StartDocument(std::string_view text);

    // Adds an element after the current one at this level (at the end when there is none)
    // and makes it current. An empty value gives an empty-element tag.
    void AddElement(std::string_view name, std::string_view value = {});

    // Adds a child at the end of the current element's children and makes it the current
    // child. False when there is no current element.
    bool AddChildElement(std::string_view name, std::string_view value = {});

    // Sets an attribute of the current element. False when there is no current element.
    bool SetAttribute(std::string_view name, std::string_view value);

    // The current element's children become the level of the next searches and additions.
    // False when there is no current element.
    bool Enter();

    // Goes back out to the level the last Enter left: the element entered is current again,
    // with no current child. False at the top level.
    bool Leave();

    // Finds the next element with this name at the current level / among the current
    // element's children, as described above. True when found; it then becomes current.
    bool FindElement(std::string_view name);
    bool FindChildElement(std::string_view name);

    // The text of the current element / current child, escapes undone; empty when none.
    std::string Text() const;
    std::string ChildText() const;

    // Reads and parses a UTF-8 (or BOM-marked) file. False, with the document unchanged, when
    // it cannot be read, is not well-formed or has not exactly one root element. The cursor
    // then stands at the top level with no current element.
    bool Load(const std::string& path);
    // The same, saying why it failed. A file that claims UTF-8 must be valid UTF-8.
    bool Load(const std::string& path, XmlLoadError& error);

    // Writes the document (see Serialize) through a temporary file renamed over path,
    // readable and writable by the owner alone. False on failure; the old file then stays.
    // A file that already holds exactly these bytes is left as it is (same inode, no write).
    bool Save(const std::string& path) const;

    // The document's bytes: declarations and elements each on a line of their own ending
    // in CR LF, no indentation, text escaped; an element without children on one line.
    std::string Serialize() const;

  private:
    void ResetCursor();

    pugi::xml_document m_document;
    pugi::xml_node m_parent;   // whose children form the current level
    pugi::xml_node m_current;  // last element found or added at that level; null at first
    pugi::xml_node m_child;    // last child of m_current found or added; null at first
};

}  // namespace settings
