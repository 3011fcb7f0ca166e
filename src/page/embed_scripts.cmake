# Writes OUT: a C++ source defining page::script_source(name) over the text
# of every DIR/*.js file (the scripts the program writes into pages it
# makes), as byte arrays, so that the scripts are kept as readable files
# and never pasted into C++ strings.
file(GLOB files ${DIR}/*.js)
list(SORT files)
set(body "// Generated from src/page/scripts; do not edit.\n#include \"page/page_scripts.h\"\n\nnamespace page {\nnamespace {\n")
set(table "")
set(i 0)
foreach(f IN LISTS files)
  get_filename_component(name ${f} NAME)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR bytes "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "const unsigned char k${i}[] = {${hex}0};\n")
  string(APPEND table "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(k${i}), ${bytes})},\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND body "struct Entry {\n  std::string_view name, text;\n};\nconst Entry kScripts[] = {\n${table}};\n}  // namespace\n\n")
string(APPEND body "std::string_view script_source(std::string_view file) {\n  for (const Entry& e : kScripts) {\n    if (e.name == file) return e.text;\n  }\n  return {};\n}\n\n}  // namespace page\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
