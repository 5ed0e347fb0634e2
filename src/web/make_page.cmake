# Puts the page together: the styles, the page's script, the painter and
# the worker (its script after the WebAssembly module's) go inline into
# quernel.html, and its policy names the hashes of the inline script and
# styles, the only ones it lets run.
# The notices of the face and libraries inside go into its footer.
#   cmake -DPAGE_DIR=... -DCORE=quernel_wasm.js -DNOTICES=... -DVERSION=... -DOUTPUT=... -P make_page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${PAGE_DIR}/quernel.html page)
file(READ ${PAGE_DIR}/page.css styles)
file(READ ${PAGE_DIR}/page.js script)
file(READ ${PAGE_DIR}/painter.js painter)
file(READ ${CORE} core)
file(READ ${PAGE_DIR}/worker.js worker)
file(READ ${NOTICES} notices)
string(REPLACE "&" "&amp;" notices "${notices}")
string(REPLACE "<" "&lt;" notices "${notices}")
string(REPLACE ">" "&gt;" notices "${notices}")
# The module would first try to fetch its own WebAssembly from the data URL
# it carries, which the page's policy refuses; without fetch it decodes it.
set(worker "(() => {\nconst fetch = undefined;\n${core}\n${worker}\n})();")
# Inline text ends at the first "</script" (and "<!--" changes how it is
# read): neither may stand in a script, nor "</style" in the styles.
foreach(part script worker painter styles)
  string(TOLOWER "${${part}}" lower)
  foreach(marker "</script" "<!--" "</style")
    string(FIND "${lower}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "make_page: the ${part} holds ${marker}")
    endif()
  endforeach()
endforeach()

# "sha256-" and the base64 of the SHA-256 of text, as a policy names a script.
function(policy_hash text out)
  string(SHA256 hex "${text}")
  set(digits "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(encoded "")
  # 32 bytes: ten groups of three, then two bytes and one "=".
  foreach(at RANGE 0 60 6)
    if(at LESS 60)
      string(SUBSTRING "${hex}" ${at} 6 group)
      set(count 4)
    else()
      string(SUBSTRING "${hex}" ${at} 4 group)
      set(group "${group}00")
      set(count 3)
    endif()
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      if(count GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${digits}" ${index} 1 digit)
        string(APPEND encoded "${digit}")
        math(EXPR count "${count} - 1")
      endif()
    endforeach()
  endforeach()
  set(${out} "sha256-${encoded}=" PARENT_SCOPE)
endfunction()
policy_hash("${script}" script_hash)
policy_hash("${styles}" styles_hash)

# The placeholders are replaced one by one, the largest part last, so that
# nothing inside one part is taken for another's placeholder.
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@NOTICES@" "${notices}" page "${page}")
string(REPLACE "@SCRIPT_HASH@" "${script_hash}" page "${page}")
string(REPLACE "@STYLES_HASH@" "${styles_hash}" page "${page}")
string(REPLACE "@STYLES@" "${styles}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@PAINTER@" "${painter}" page "${page}")
string(REPLACE "@WORKER@" "${worker}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(SIZE ${OUTPUT} size)
message(STATUS "quernel.html: ${size} bytes")
