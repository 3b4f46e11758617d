# Writes OUT, a C++ source holding the program's pages and pictures.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/embed.cmake)

set(src "#include \"assets/assets.h\"\nnamespace assets {\n")

file(READ ${SRC}/emblem.png hex HEX)
embed_hex(part emblem hex)
string(APPEND src "${part}")

file(READ ${SRC}/logo.webp hex HEX)
embed_hex(part logo hex)
string(APPEND src "${part}")

# The media library as npm ships it (an ES module) and its licence.
file(READ ${MEDIA_LIBRARY} hex HEX)
embed_hex(part mediaLibrary hex)
string(APPEND src "${part}")
file(READ ${MEDIA_LICENCE} hex HEX)
embed_hex(part mediaLibraryLicence hex)
string(APPEND src "${part}")

foreach(pair "mainPage;page;index.html" "printPage;print;print.html")
  list(GET pair 0 symbol)
  list(GET pair 1 dir)
  list(GET pair 2 file)
  inline_page(text ${SRC}/${dir} ${file})
  check_scripts(text ${OUT}.${symbol})
  file(WRITE ${OUT}.${symbol}.tmp "${text}")
  file(READ ${OUT}.${symbol}.tmp hex HEX)
  file(REMOVE ${OUT}.${symbol}.tmp)
  embed_hex(part ${symbol} hex)
  string(APPEND src "${part}")
endforeach()

string(APPEND src "}  // namespace assets\n")
file(WRITE ${OUT} "${src}")
