# Writes a C++ source that holds a file's bytes as an array, for the builds
# that carry their text face inside the program (the page, plt2dxf.exe).
#   cmake -DINPUT=face.ttf -DOUTPUT=built_in_face.cpp -P embed_face.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 24 bytes: compilers and editors take long lines badly.
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.part
  "// Generated from ${INPUT} by cmake/embed_face.cmake.\n"
  "#include \"draw/built_in_face.h\"\n\n"
  "namespace quernel::draw {\n\nnamespace {\n\n"
  "const unsigned char kFace[${size}] = {\n${bytes}\n};\n\n}  // namespace\n\n"
  "std::string_view BuiltInFace() { return {reinterpret_cast<const char*>(kFace), sizeof kFace}; }\n\n"
  "}  // namespace quernel::draw\n")
# Replaced whole, so that an interrupted run leaves no half source behind.
file(RENAME ${OUTPUT}.part ${OUTPUT})
