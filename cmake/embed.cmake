# SPDX-License-Identifier: MIT
# Writes a C++ source that holds the given files as byte arrays, looked up by
# file name through mira::embeddedFile().
set(body "")
set(table "")
set(i 0)
string(REPLACE "|" ";" FILES "${FILES}")
foreach(f IN LISTS FILES)
  get_filename_component(name ${f} NAME)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "static const unsigned char file${i}[${size}] = {${bytes}};\n")
  string(APPEND table "    {\"${name}\", file${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from assets/ by cmake/embed.cmake.\n#include <cstddef>\n#include <cstring>\n#include <span>\n\nnamespace mira {\nnamespace {\n${body}\nstruct Entry { const char* name; const unsigned char* data; std::size_t size; };\nconst Entry kFiles[] = {\n${table}};\n}  // namespace\n\nstd::span<const unsigned char> embeddedFile(const char* name)\n{\n    for (const Entry& e : kFiles)\n        if (std::strcmp(e.name, name) == 0)\n            return {e.data, e.size};\n    return {};\n}\n\n}  // namespace mira\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
