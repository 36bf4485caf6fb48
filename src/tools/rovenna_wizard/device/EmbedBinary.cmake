# Writes a C++ source that holds a file's bytes as an array and a function returning them.
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name> -DHEADER=<include> -P EmbedBinary.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
if(hexLength EQUAL 0)
  message(FATAL_ERROR "EmbedBinary: '${INPUT}' is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes so that the compiler is not fed one huge line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace\n{\nconst unsigned char kBytes[] = {\n${bytes}\n};\n} // namespace\n\n"
  "std::span<const unsigned char> ${FUNCTION}()\n{\n    return {kBytes, sizeof kBytes};\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
