# Writes OUTPUT, a C++ source holding every file of PAGES_DIR as a byte array, for
# web/PageFiles.h. Run by the build (cmake -P) whenever a page changes.
file(GLOB pages RELATIVE ${PAGES_DIR} ${PAGES_DIR}/*)
list(SORT pages)
set(arrays "")
set(entries "")
set(index 0)
foreach(name ${pages})
  file(READ ${PAGES_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  # Eighty bytes to a line, so the generated file stays readable in a diff tool.
  string(REGEX REPLACE "((0x..,){80})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char kPage${index}[] = {\n${bytes}0x00};\n")
  string(APPEND entries
    "    {\"${name}\", {reinterpret_cast<const char*>(kPage${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Made by web/EmbedPages.cmake from web/pages/; not to be edited.
#include \"web/PageFiles.h\"

namespace web {

namespace {

${arrays}
const PageFile kPages[] = {
${entries}};

}  // namespace

std::span<const PageFile> PageFiles() {
    return kPages;
}

}  // namespace web
")
# Unchanged text keeps its time stamp: nothing recompiles for a page that did not change.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
