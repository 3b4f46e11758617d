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

# check_scripts(<text-var> <stem>): when NODE names Node.js, has it parse every
# <script> block of the page in <text-var> (written to <stem>.<n>.js), so that
# a syntax error fails the build rather than the page in a browser. The file
# of a failing block is kept for its line numbers.
function(check_scripts textvar stem)
  if(NOT NODE)
    return()
  endif()
  set(rest "${${textvar}}")
  set(n 0)
  while(TRUE)
    string(FIND "${rest}" "<script>" open)
    if(open EQUAL -1)
      break()
    endif()
    math(EXPR from "${open} + 8")
    string(SUBSTRING "${rest}" ${from} -1 rest)
    string(FIND "${rest}" "</script>" close)
    if(close EQUAL -1)
      message(FATAL_ERROR "${stem}: a <script> without its </script>")
    endif()
    string(SUBSTRING "${rest}" 0 ${close} script)
    string(SUBSTRING "${rest}" ${close} -1 rest)
    set(file ${stem}.${n}.js)
    file(WRITE ${file} "${script}")
    execute_process(COMMAND ${NODE} --check ${file} RESULT_VARIABLE rc ERROR_VARIABLE err
                    OUTPUT_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "The page's script does not parse (${file}):\n${err}")
    endif()
    file(REMOVE ${file})
    math(EXPR n "${n} + 1")
  endwhile()
endfunction()
