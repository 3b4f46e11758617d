# embed_text(<out-var> <symbol> <content-var>): C++ source defining `symbol` as a
# std::string_view over the bytes of the variable named <content-var>, which
# holds them as hexadecimal text (as file(READ ... HEX) gives).
function(embed_hex out symbol hexvar)
  set(hex "${${hexvar}}")
  string(LENGTH "${hex}" n)
  math(EXPR bytes "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  set(${out} "static const unsigned char ${symbol}_bytes[] = {${body} 0};\nconst std::string_view ${symbol}(reinterpret_cast<const char*>(${symbol}_bytes), ${bytes});\n" PARENT_SCOPE)
endfunction()

# inline_page(<out-var> <dir> <file>): the text of <dir>/<file> with every line
# of the form `<!-- @inline NAME -->` replaced by the text of <dir>/NAME, so the
# page can be kept in several source files yet served as one document.
function(inline_page out dir file)
  file(READ ${dir}/${file} text)
  string(REGEX MATCHALL "<!-- @inline [^ ]+ -->" marks "${text}")
  foreach(mark IN LISTS marks)
    string(REGEX REPLACE "<!-- @inline ([^ ]+) -->" "\\1" name "${mark}")
    file(READ ${dir}/${name} part)
    string(REPLACE "${mark}" "${part}" text "${text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
