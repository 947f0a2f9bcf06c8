# Writes the winget manifest set with its placeholders filled in: cmake -DINSTALLER=<the shipped
# lexorin-setup.exe> -DDOWNLOAD_SITE=<host> -DOUTPUT=<folder> -P fill.cmake
file(SHA256 "${INSTALLER}" sha256)
string(TOUPPER "${sha256}" LEXORIN_SETUP_SHA256)
set(LEXORIN_DOWNLOAD_SITE "${DOWNLOAD_SITE}")
file(GLOB manifests "${CMAKE_CURRENT_LIST_DIR}/*.yaml")
foreach(manifest IN LISTS manifests)
  get_filename_component(name "${manifest}" NAME)
  configure_file("${manifest}" "${OUTPUT}/${name}" @ONLY)
endforeach()
