#pragma once
// The console's pages (web/pages/), built into the program: nothing is read from disk or
// fetched at run time. The table is made by the build (web/EmbedPages.cmake).
#include <span>
#include <string_view>

namespace web {

struct PageFile {
    std::string_view name;  // the file's name in web/pages/, "app.js"
    std::string_view content;
};

// Every file, by name.
std::span<const PageFile> PageFiles();

}  // namespace web
