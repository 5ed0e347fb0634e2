# Writes a C++ source that holds a face file, packed by gzip, as an array,
# for the builds that carry their text face inside the program (the page,
# plt2dxf.exe); src/draw/built_in_face.cpp unpacks it.
#   cmake -DINPUT=face.ttf -DOUTPUT=built_in_face_bytes.cpp -P embed_face.cmake
cmake_minimum_required(VERSION 3.25)
file(SIZE ${INPUT} unpacked)
file(ARCHIVE_CREATE OUTPUT ${OUTPUT}.gz PATHS ${INPUT} FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
file(READ ${OUTPUT}.gz hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 24 bytes: compilers and editors take long lines badly.
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.part
  "// Generated from ${INPUT} by cmake/embed_face.cmake.\n"
  "#include <cstddef>\n\n"
  "namespace quernel::draw::face {\n\n"
  "extern const unsigned char kPacked[];\n"
  "extern const std::size_t kPackedSize;\n"
  "extern const std::size_t kUnpackedSize;\n\n"
  "const unsigned char kPacked[${size}] = {\n${bytes}\n};\n"
  "const std::size_t kPackedSize = ${size};\n"
  "const std::size_t kUnpackedSize = ${unpacked};\n\n"
  "}  // namespace quernel::draw::face\n")
file(REMOVE ${OUTPUT}.gz)
# Replaced whole, so that an interrupted run leaves no half source behind.
file(RENAME ${OUTPUT}.part ${OUTPUT})
