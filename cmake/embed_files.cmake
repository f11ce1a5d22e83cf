# embed_files.cmake - the files of a folder as byte arrays in a C++ source,
# for idcard.exe to serve them without files beside it. Included, it gives
#   embed_folder(<folder> <file.cpp> <header to include>)
# which makes <file.cpp> at build time, again whenever a file of <folder>
# changes; run as a script it makes the source:
#   cmake -DFOLDER=<folder> -DOUTPUT=<file.cpp> -DHEADER=<header> -P embed_files.cmake
# The source defines kEmbeddedFiles (name, bytes, size) and kEmbeddedFileCount
# in namespace idcard::serve, the files in name order.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(EMBED_FILES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  function(embed_folder folder output header)
    file(GLOB files CONFIGURE_DEPENDS ${folder}/*)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DOUTPUT=${output} -DHEADER=${header} -P ${EMBED_FILES_SCRIPT}
      DEPENDS ${files} ${EMBED_FILES_SCRIPT}
      COMMENT "Embedding the files of ${folder}" VERBATIM)
  endfunction()
  return()
endif()

file(GLOB names RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT names)
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS names)
  file(READ ${FOLDER}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
         bytes "${bytes}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {\n    ${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new
"// Made by cmake/embed_files.cmake from the files of ${FOLDER}; not to be edited.
#include \"${HEADER}\"

namespace idcard {
namespace serve {
namespace {

${arrays}
}  // namespace

const EmbeddedFile kEmbeddedFiles[] = {
${entries}};
const std::size_t kEmbeddedFileCount = ${index};

}  // namespace serve
}  // namespace idcard
")
# Rewritten only when it changed, so that an unchanged page rebuilds nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
