# Writes OUT, a C++ source holding the files of ENTRIES ("name=file|name=file...") as byte arrays and
# the function FUNCTION that registers them. Run with cmake -P.
string(REPLACE "|" ";" entries "${ENTRIES}")
set(body "")
set(table "")
set(index 0)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^[^=]*" name "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
  file(READ ${file} hex HEX)
  file(SIZE ${file} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char kData${index}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${name}\", kData${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated at build time from the resource files; do not edit.
#include \"libs/ui/Resources.h\"
#include \"${HEADER}\"

namespace
{

${body}
const platform::ui::EmbeddedResource kTable[] = {
${table}};

} // namespace

void ${FUNCTION}()
{
    platform::ui::RegisterResources(kTable, sizeof(kTable) / sizeof(kTable[0]));
}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
