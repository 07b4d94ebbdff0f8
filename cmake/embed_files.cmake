# Writes a C++ source holding the given files as byte arrays, looked up by file name.
# Usage: cmake -DOUTPUT=out.cpp -DNAMESPACE=ns -DFUNCTION=fn -DFILES="a;b" -P embed_files.cmake
# Files are named by their base name, or by their path relative to BASE_DIR when it is given.
# -DDIRECTORY=dir embeds every file under dir instead, named relative to it (when the file
# names are only known after a build step).
# The generated function has the signature
#   std::span<const EmbeddedFile> FUNCTION();
# with EmbeddedFile declared in core/embedded_file.h.
if(DEFINED DIRECTORY)
  file(GLOB_RECURSE FILES LIST_DIRECTORIES false "${DIRECTORY}/*")
  list(SORT FILES)
  set(BASE_DIR "${DIRECTORY}")
endif()
set(body "")
set(table "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  if(DEFINED BASE_DIR)
    file(RELATIVE_PATH name "${BASE_DIR}" "${path}")
  endif()
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char k_file_${index}[] = {${bytes}'\\0'};\n")
  string(APPEND table "    {\"${name}\", std::string_view(k_file_${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated at build time; do not edit.\n#include \"core/embedded_file.h\"\n\nnamespace ${NAMESPACE} {\nnamespace {\n${body}const quorlet::EmbeddedFile k_files[] = {\n${table}};\n}  // namespace\n\nstd::span<const quorlet::EmbeddedFile> ${FUNCTION}() { return k_files; }\n\n}  // namespace ${NAMESPACE}\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
