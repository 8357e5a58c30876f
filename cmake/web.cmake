# The toy for browsers, built with emscripten against raylib's web back end: a static site of
# index.html (the page: the desktop, with the window on it), index.js, index.wasm, the icons, a web
# app manifest and a service worker that keeps the files for playing offline (web-site.cmake),
# written to TRYUMEL_SITE_DIR. The window's moves and place come from the page
# (src/shell/window_web.cpp); emscripten supplies GLFW and WebGL itself.
set(WEB_SOURCE ${PROJECT_SOURCE_DIR}/src/shell/web)
set(WEB_SHELL ${WEB_SOURCE}/shell.html)
set(TRYUMEL_SITE_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "The folder the page's files are written to")
# The benchmark's floor for the page, the same page drawing 25 still blocks: scripts/bench.
set(FLOOR_SITE_DIR ${CMAKE_BINARY_DIR}/floor)

# emcc's optimiser, run with node while linking, needs Debian's acorn, which a node from elsewhere
# does not look for.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# A page: the program, linked into index.html with the page's shell, in `site`, with the files
# that complete the site.
function(add_page target site)
    add_executable(${target} ${ARGN} ${PROJECT_SOURCE_DIR}/src/shell/window_web.cpp ${BLOCKS_SOURCES})
    target_include_directories(${target} PRIVATE src/blocks src/shell)
    target_link_libraries(${target} PRIVATE raylib)
    # Without emscripten's stand-in for the canvas's getContext, kept for a Safari that gave a
    # WebGL 2 context to a page that asked for WebGL 1: the toy asks for WebGL 1 alone, and the
    # stand-in names WebGLRenderingContext, which WebKit leaves undefined where WebGL is turned
    # off, so that the toy's start failed with a ReferenceError instead of saying it cannot open.
    target_link_options(${target} PRIVATE -sUSE_GLFW=3 -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
        -sGL_WORKAROUND_SAFARI_GETCONTEXT_BUG=0 -sENVIRONMENT=web -sMINIFY_HTML=0 --shell-file ${WEB_SHELL})
    add_dependencies(${target} icons)
    set(completes ${WEB_SOURCE}/manifest.webmanifest ${WEB_SOURCE}/service-worker.js.in
        ${PROJECT_SOURCE_DIR}/cmake/web-site.cmake ${WEB_ICONS})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX .html
        LINK_DEPENDS "${WEB_SHELL};${completes}" RUNTIME_OUTPUT_DIRECTORY ${site})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DICON_DIR=${ICON_DIR} -DWEB_SOURCE=${WEB_SOURCE}
                -P ${PROJECT_SOURCE_DIR}/cmake/web-site.cmake
        VERBATIM)
endfunction()

add_page(tryumel ${TRYUMEL_SITE_DIR} ${PROJECT_SOURCE_DIR}/src/shell/main_web.cpp
    ${FRAME_SOURCE} ${PROJECT_SOURCE_DIR}/src/shell/window.cpp ${STEPS_CLOCK_SOURCE})
add_page(tryumelFloor ${FLOOR_SITE_DIR} ${PROJECT_SOURCE_DIR}/bench/floor.cpp)

# The physics's determinism check, run under node: the web build must give the desktop's bits.
add_executable(determinism ${PROJECT_SOURCE_DIR}/tests/web/determinism.cpp ${BLOCKS_SOURCES}
    ${PROJECT_SOURCE_DIR}/tests/unit/raylib_double.cpp)
target_include_directories(determinism PRIVATE src/blocks src/shell tests/unit $<TARGET_PROPERTY:raylib,INTERFACE_INCLUDE_DIRECTORIES>)
# One file: the wasm inside the script, which node runs without fetching anything.
target_link_options(determinism PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1)
