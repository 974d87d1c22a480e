# Writes a C++ source that holds files as byte arrays, for the native programs that carry the
# picture files inside them (toddle.scr has them as resources instead).
#   cmake -D OUT=file.cpp -D DIR=folder -D FILES=a.bmp,b.gif -P embed_files.cmake
# The source defines the table that raster/embedded_pictures.h declares, in FILES order.
string(REPLACE "," ";" FILES "${FILES}")
if(NOT OUT OR NOT DIR OR NOT FILES)
  message(FATAL_ERROR "embed_files.cmake needs OUT, DIR and FILES")
endif()

# Sixteen bytes a line (CMake's expressions have no counted repeats).
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_of_bytes)
set(arrays "")
set(rows "")
set(index 0)
foreach(file ${FILES})
  file(READ ${DIR}/${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {\n    ${bytes}\n};\n")
  string(APPEND rows "    {\"${file}\", {kFile${index}, sizeof kFile${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUT}.tmp "// Generated from the picture files by cmake/embed_files.cmake; not edited by hand.
#include \"raster/embedded_pictures.h\"

namespace toddle::raster {
namespace {

${arrays}
}  // namespace

const std::vector<EmbeddedPicture>& EmbeddedPictures() {
  static const std::vector<EmbeddedPicture> pictures = {
${rows}  };
  return pictures;
}

}  // namespace toddle::raster
")
# Rewritten only when it changes, so that nothing is rebuilt for nothing.
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
