# The browser build (emcmake cmake): the machine, the player program and the browser front-end
# compiled with Emscripten into flipreel-web.wasm and its script, flipreel-web.js (which holds the
# page's own script, page.js, too). The export puts both into the page; the script is given the
# WebAssembly from there, so that it never fetches it.
#
# -sASYNCIFY: the console's waits are nested deep inside the program's routines and key-trap
# handlers (a wait of the playback delay inside a handler inside the playback loop), so a wait
# cannot return to the browser's event loop without losing those C++ frames. Asyncify unwinds the
# WebAssembly stack at the one wait that goes to the page (page_calls.cpp) and rewinds it when the
# page resolves it: the program runs unchanged.

# Emscripten's JavaScript optimiser needs acorn, which Debian keeps in its own node module folder.
set(FLIPREEL_NODE_PATH /usr/share/nodejs CACHE PATH "The folder that holds node's acorn module")

add_executable(flipreel-web
  src/frame/web_main.cpp
  src/host/web/web_host.cpp
  src/host/web/page_calls.cpp
  src/host/web/page_keys.cpp
  src/host/web/page_font.cpp
  src/host/web/page_media.cpp
  src/console/drives/beneath.cpp
  src/console/drives/directory_medium.cpp
  src/render/render.cpp
)
target_include_directories(flipreel-web PRIVATE src)
target_link_libraries(flipreel-web PRIVATE flipreel_player flipreel_look flipreel_warnings)
set(FLIPREEL_WEB_PAGE_SCRIPT ${CMAKE_SOURCE_DIR}/src/host/web/page.js)
target_link_options(flipreel-web PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_NAME=createFlipreel -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_RUNTIME_METHODS=[FS]
  "SHELL:--extern-post-js ${FLIPREEL_WEB_PAGE_SCRIPT}")
set_target_properties(flipreel-web PROPERTIES SUFFIX .js LINK_DEPENDS ${FLIPREEL_WEB_PAGE_SCRIPT}
                      CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${FLIPREEL_NODE_PATH}")
