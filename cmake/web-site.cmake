# Completes a page's folder once its program is linked: the icons, the web app manifest, and the
# service worker that keeps the page's files for playing offline, whose cache is named after a
# hash of those files, so that each build that changes any of them replaces what browsers kept.
#
# cmake -DSITE=FOLDER -DICON_DIR=FOLDER -DWEB_SOURCE=FOLDER -P web-site.cmake
set(KEPT index.html index.js index.wasm favicon.png icon-192.png icon-512.png manifest.webmanifest)

file(COPY_FILE ${ICON_DIR}/hicolor/32x32/apps/tryumel.png ${SITE}/favicon.png ONLY_IF_DIFFERENT)
foreach(size 192 512)
    file(COPY_FILE ${ICON_DIR}/web/icon-${size}.png ${SITE}/icon-${size}.png ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE ${WEB_SOURCE}/manifest.webmanifest ${SITE}/manifest.webmanifest ONLY_IF_DIFFERENT)

set(sums "")
set(SITE_FILES "\"./\"")    # the folder itself, as a visitor opens it
foreach(file ${KEPT})
    file(SHA256 ${SITE}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
    string(APPEND SITE_FILES ", \"${file}\"")
endforeach()
string(SHA256 SITE_HASH "${sums}")
string(SUBSTRING ${SITE_HASH} 0 16 SITE_HASH)
configure_file(${WEB_SOURCE}/service-worker.js.in ${SITE}/service-worker.js @ONLY)
