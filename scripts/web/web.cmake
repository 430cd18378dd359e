# web.cmake - read right after project() by the "web" preset (CMAKE_PROJECT_INCLUDE): points the
# cross build at the libraries that scripts/web/third_party.sh built, and once every module is
# defined, turns the game into a page (WebGL2, fetch, IndexedDB storage, packed content).
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "the web preset needs Emscripten's toolchain (run scripts/web/build.sh)")
endif()
if(NOT GH_WEB_PREFIX)
  message(FATAL_ERROR "GH_WEB_PREFIX is not set: run scripts/web/build.sh, which builds the libraries first")
endif()

list(APPEND CMAKE_FIND_ROOT_PATH "${GH_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${GH_WEB_PREFIX}")
set(ENV{PKG_CONFIG_LIBDIR} "${GH_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# The renderer's GL typedefs header (the browser gets the same entry points through WebGL2).
include_directories(SYSTEM "${GH_WEB_PREFIX}/include")

# No WebAssembly tail calls (browsers before 2023 have none): the routines hand over between
# coroutines by plain calls in this build (engine/core/routine.cpp).
add_compile_options(-Wno-deprecated-experimental-coroutine)

set(GH_WEB_PAGE_DIR "${CMAKE_SOURCE_DIR}/web")

function(gh_web_finish)
  if(TARGET levelc)
    # The level builder runs under node at build time and works on the real files. Its wasm is
    # read synchronously: node 18+ has a fetch() that this Emscripten would try on a file path.
    target_link_options(levelc PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576
                        -sWASM_ASYNC_COMPILATION=0)
  endif()
  if(NOT TARGET grinhouse)
    return()
  endif()
  set_target_properties(grinhouse PROPERTIES SUFFIX ".html")
  # Content keeps its build-tree paths inside the page's file system, so the runtime finds it
  # where the desktop build looks.
  target_link_options(grinhouse PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=0
    -sFETCH=1 -sFORCE_FILESYSTEM=1
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
    -sEXIT_RUNTIME=0 -sMINIFY_HTML=0
    # Our own SDL2 build calls these page helpers; Emscripten's bundled SDL2 would ask for them.
    # (A file, since the names start with '$', which the generator's quoting would eat.)
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/scripts/web/sdl2_page_helpers.txt"
    "-sEXPORTED_RUNTIME_METHODS=['FS','callMain','addRunDependency','removeRunDependency']"
    "--shell-file=${GH_WEB_PAGE_DIR}/shell.html"
    "--pre-js=${GH_WEB_PAGE_DIR}/pre.js")
  set_property(TARGET grinhouse APPEND PROPERTY LINK_DEPENDS
    "${GH_WEB_PAGE_DIR}/shell.html" "${GH_WEB_PAGE_DIR}/pre.js"
    "${CMAKE_SOURCE_DIR}/scripts/web/sdl2_page_helpers.txt")
  # The site the phone downloads (build/web/game/site): content in a core package and one package
  # a level (the build's own paths inside the page's file system, where the game looks), fonts
  # cut to the texts' characters, hashed file names, each file compressed beside itself.
  file(GLOB_RECURSE GH_WEB_CONTENT CONFIGURE_DEPENDS "${GH_CONTENT_DIR}/*")
  add_custom_target(gh_web_site ALL
    COMMAND python3 "${CMAKE_SOURCE_DIR}/scripts/web/pack.py" --app "${CMAKE_BINARY_DIR}/app"
            --content "${GH_CONTENT_DIR}" --built "${GH_BUILT_CONTENT_DIR}"
            --level-files "${CMAKE_BINARY_DIR}/level-files" --page "${GH_WEB_PAGE_DIR}"
            --out "${CMAKE_BINARY_DIR}/site"
    DEPENDS grinhouse "${CMAKE_SOURCE_DIR}/scripts/web/pack.py" "${GH_WEB_PAGE_DIR}/sw.js"
            "${GH_WEB_PAGE_DIR}/manifest.webmanifest" "${GH_WEB_PAGE_DIR}/icon.svg" ${GH_WEB_CONTENT}
    COMMENT "Packing the site"
    VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL gh_web_finish)
