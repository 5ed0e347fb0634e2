# Puts the page together: the styles, the page's script and the worker (its
# script after the WebAssembly module's) go inline into quernel.html.
#   cmake -DPAGE_DIR=... -DCORE=quernel_wasm.js -DVERSION=... -DOUTPUT=... -P make_page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${PAGE_DIR}/quernel.html page)
file(READ ${PAGE_DIR}/page.css styles)
file(READ ${PAGE_DIR}/page.js script)
file(READ ${CORE} core)
file(READ ${PAGE_DIR}/worker.js worker)
# The module would first try to fetch its own WebAssembly from the data URL
# it carries, which the page's policy refuses; without fetch it decodes it.
set(worker "(() => {\nconst fetch = undefined;\n${core}\n${worker}\n})();")
# Inline text ends at the first "</script" (and "<!--" changes how it is
# read): neither may stand in a script.
foreach(part script worker)
  string(TOLOWER "${${part}}" lower)
  foreach(marker "</script" "<!--")
    string(FIND "${lower}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "make_page: the ${part} holds ${marker}")
    endif()
  endforeach()
endforeach()
# The placeholders are replaced one by one, the largest part last, so that
# nothing inside one part is taken for another's placeholder.
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@STYLES@" "${styles}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@WORKER@" "${worker}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(SIZE ${OUTPUT} size)
message(STATUS "quernel.html: ${size} bytes")
