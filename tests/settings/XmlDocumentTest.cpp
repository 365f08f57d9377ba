/*
 * Tests settings::XmlDocument as a cursor over elements, both for reading and for writing. One
 * test drives a table of find, enter and leave steps over a loaded file and checks each return
 * value and the text left under the cursor. Other tests build documents with AddElement and
 * AddChildElement and compare Serialize output byte for byte. Others write values with Save, read
 * them back with Load, and check that Load refuses anything that is not a single well-formed
 * document. Each test writes its files into its own TempDir.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/XmlDocument.h"
#include "tests/support/TempDir.h"

namespace {

using settings::XmlDocument;
using testsupport::TempDir;
using testsupport::WriteFile;

// The four cursor moves a step row can drive, each dispatched to one XmlDocument method in the
// loop below.
enum class Op { Find, FindChild, Enter, Leave };

struct Step {
    Op op;
    const char* name;
    // The expected boolean return of the move; for Enter and Leave rows it is the only thing
    // checked, so their textAfter is never read.
    bool found;
    const char* textAfter;  // Text() after a Find or Enter, ChildText() after a FindChild
};

// The table expects FindElement to search only forward among siblings after the current element,
// to keep the position on failure, and never to wrap around. It expects Enter to descend to the
// first level of children and Leave to return to the parent, with later searches going on from the
// parent.
TEST(XmlDocument, FindsForwardFromTheLastElementFoundWithoutWrapping) {
    // Two <a> at the second level, so a search can hit the first, the second, or neither.
    const std::string xml = "<r><a>1</a><b>2</b><a>3</a><c/></r>";
    // Trace: Find r succeeds at the top level. FindChild a then hits the first <a> ("1"), and
    // FindChild c moves on to <c>. The next FindChild a fails because nothing follows <c>. Inside
    // <r>, Find b and Find a reach "2" and the second <a> ("3"). A second Find a fails and Text
    // still reads "3".
    const std::vector<Step> steps = {
        {Op::Find, "r", true, ""},
        {Op::FindChild, "a", true, "1"},
        {Op::FindChild, "c", true, ""},
        {Op::FindChild, "a", false, ""},  // stays on <c>
        {Op::Find, "r", false, ""},       // a single root: nothing after it
        {Op::Enter, "", true, ""},
        {Op::Find, "b", true, "2"},
        {Op::Find, "a", true, "3"},
        {Op::Find, "a", false, "3"},  // no further <a>, position kept
        {Op::Find, "b", false, "3"},  // no wrap back to the start
        {Op::Find, "c", true, ""},
        {Op::Enter, "", true, ""},  // <c> has no children
        {Op::Find, "a", false, ""},
        {Op::Leave, "", true, ""},  // back on <c>, the search going on after it
        {Op::Find, "a", false, ""},
        {Op::Leave, "", true, ""},  // back on <r>
        {Op::Leave, "", false, ""},
        {Op::Find, "r", false, ""},
    };
    TempDir dir;
    WriteFile(dir.Path() / "f.xml", xml);
    XmlDocument document;
    ASSERT_TRUE(document.Load((dir.Path() / "f.xml").string()));

    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Enter and Leave rows have an empty name, so the index is what tells a failing step
        // apart.
        SCOPED_TRACE("step " + std::to_string(i) + " " + step.name);
        switch (step.op) {
            case Op::Find:
                EXPECT_EQ(document.FindElement(step.name), step.found);
                EXPECT_EQ(document.Text(), step.textAfter);
                break;
            case Op::FindChild:
                EXPECT_EQ(document.FindChildElement(step.name), step.found);
                EXPECT_EQ(document.ChildText(), step.textAfter);
                break;
            case Op::Enter:
                EXPECT_EQ(document.Enter(), step.found);
                break;
            case Op::Leave:
                EXPECT_EQ(document.Leave(), step.found);
                break;
        }
    }
}

// Expected output: the declaration passed to StartDocument is kept verbatim, and every element
// sits on its own CRLF-terminated line. An element with neither text nor children is written
// self-closing. In text, &, < and > are escaped while the double quote is left as is.
TEST(XmlDocument, WritesOneElementPerLineWithCrLf) {
    XmlDocument document;
    ASSERT_TRUE(document.StartDocument("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    document.AddElement("Root");
    ASSERT_TRUE(document.Enter());
    document.AddElement("First", "1");
    document.AddElement("Second");
    // AddChildElement puts children under the current element <Second> without entering it, and
    // returns a bool unlike AddElement. Once it has children, <Second> is written as an open and
    // close pair.
    ASSERT_TRUE(document.AddChildElement("Value", "a&b<c>\"d\""));
    ASSERT_TRUE(document.AddChildElement("Empty"));
    // Added at the entered level right after <Second>, the current element, so it lands last
    // inside <Root>.
    document.AddElement("Third");

    EXPECT_EQ(document.Serialize(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<Root>\r\n"
              "<First>1</First>\r\n"
              "<Second>\r\n"
              "<Value>a&amp;b&lt;c&gt;\"d\"</Value>\r\n"
              "<Empty/>\r\n"
              "</Second>\r\n"
              "<Third/>\r\n"
              "</Root>\r\n");
}

TEST(XmlDocument, AddsAfterTheCurrentElementNotAtTheEnd) {
    TempDir dir;
    WriteFile(dir.Path() / "f.xml", "<r><a/><c/></r>");
    XmlDocument document;
    ASSERT_TRUE(document.Load((dir.Path() / "f.xml").string()));
    // Leaves the cursor on <a>, so the next AddElement inserts between <a> and <c> instead of
    // appending after <c>.
    ASSERT_TRUE(document.FindElement("r") && document.Enter() && document.FindElement("a"));
    document.AddElement("b", "2");
    EXPECT_EQ(document.Serialize(), "<r>\r\n<a/>\r\n<b>2</b>\r\n<c/>\r\n</r>\r\n");
}

TEST(XmlDocument, ValuesKeepTheirLineAndSurviveReading) {
    struct Case {
        const char* name;
        std::string value;
        std::string line;  // as written
        std::string read;  // as read back
    };
    // Line breaks are written as character references so that reading back restores them. Leading,
    // trailing and blank-only text is kept. Control characters, the zero byte included, are
    // dropped. Invalid UTF-8 bytes are dropped, while the valid sequence after b survives.
    const std::vector<Case> cases = {
        {"line breaks", "a\r\nb\nc", "<V>a&#13;&#10;b&#10;c</V>\r\n", "a\r\nb\nc"},
        {"blanks only", "  ", "<V>  </V>\r\n", "  "},
        {"blanks around", " x\t", "<V> x\t</V>\r\n", " x\t"},
        // XML cannot carry these at all; dropping them keeps the file readable.
        {"control characters", std::string("a\x01\x1b", 3) + '\0' + "b", "<V>ab</V>\r\n", "ab"},
        // A file that claims UTF-8 must be UTF-8, or it is not read back.
        {"bytes that are not UTF-8", "a\xe9\xed\xa0\x80" "b\xc3\xa9", "<V>ab\xc3\xa9</V>\r\n",
         "ab\xc3\xa9"},
    };
    TempDir dir;
    const std::string path = (dir.Path() / "v.xml").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument written;
        // With an empty prolog, Serialize yields only the <V> line, so c.line can be compared
        // directly.
        ASSERT_TRUE(written.StartDocument(""));
        written.AddElement("V", c.value);
        EXPECT_EQ(written.Serialize(), c.line);
        // Every case saves to the same path, so each Save replaces the previous case's file.
        ASSERT_TRUE(written.Save(path));

        XmlDocument read;
        ASSERT_TRUE(read.Load(path));
        ASSERT_TRUE(read.FindElement("V"));
        EXPECT_EQ(read.Text(), c.read);
    }
}

// Load is expected to return false for every case, including a path that names a folder.
TEST(XmlDocument, LoadRefusesWhatIsNotOneWellFormedDocument) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file at all
    };
    const std::vector<Case> cases = {
        {"missing file", nullptr},
        {"empty file", ""},
        {"not closed", "<HEAD><Tolvisk>"},
        {"mismatched tags", "<HEAD></Tolvisk>"},
        {"no element", "<?xml version=\"1.0\"?>\r\n"},
        {"two roots", "<HEAD/>\r\n<HEAD/>\r\n"},
        {"plain text", "COM1 115200"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name; the "missing file" row writes nothing, so its
        // path does not exist.
        const auto path = dir.Path() / c.name;
        if (c.content) WriteFile(path, c.content);
        XmlDocument document;
        EXPECT_FALSE(document.Load(path.string()));
    }
    XmlDocument document;
    EXPECT_FALSE(document.Load(dir.Str())) << "a folder is not a file";
}

}  // namespace
