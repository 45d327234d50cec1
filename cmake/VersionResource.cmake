# The version resource of a Windows program, from the same lines that describe it on Linux.
#
# A program's version is written once, in C++, with the macros of platform/win32/VersionResource.h:
#   WIN32_VERSION_TRANSLATION("041103A4")
#   WIN32_VERSION_STRING("041103A4", "FileVersion", "1.2.0.0")
# On Linux they place the text in the ELF file. For Windows this reads them from `source` and
# writes a VERSIONINFO script (UTF-8), which windres compiles into `target`, so that
# GetFileVersionInfoA and VerQueryValueA find a real resource in the .exe.
function(quillan_version_resource target source)
  file(READ "${source}" text)
  set(ws "[ \t\r\n]*")
  set(literal "\"([^\"]*)\"")

  string(REGEX MATCH "WIN32_VERSION_TRANSLATION\\(${ws}${literal}${ws}\\)" found "${text}")
  set(translation "${CMAKE_MATCH_1}")

  set(strings "")
  set(file_version "0,0,0,0")
  set(product_version "0,0,0,0")
  set(pattern "WIN32_VERSION_STRING\\(${ws}${literal}${ws},${ws}${literal}${ws},${ws}${literal}${ws}\\)")
  string(REGEX MATCHALL "${pattern}" entries "${text}")
  set(tables "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "${pattern}" found "${entry}")
    set(table "${CMAKE_MATCH_1}")
    set(key "${CMAKE_MATCH_2}")
    set(value "${CMAKE_MATCH_3}")
    list(APPEND tables "${table}")
    string(APPEND strings_${table} "      VALUE \"${key}\", \"${value}\"\n")
    # The numeric version fields take a version of four numbers; any other text stays a string.
    if(value MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"
       AND CMAKE_MATCH_1 LESS 65536 AND CMAKE_MATCH_2 LESS 65536
       AND CMAKE_MATCH_3 LESS 65536 AND CMAKE_MATCH_4 LESS 65536)
      set(numbers "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}")
      if(key STREQUAL "FileVersion")
        set(file_version "${numbers}")
      elseif(key STREQUAL "ProductVersion")
        set(product_version "${numbers}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tables)

  set(rc "#pragma code_page(65001)\n1 VERSIONINFO\n")
  string(APPEND rc "FILEVERSION ${file_version}\nPRODUCTVERSION ${product_version}\n")
  string(APPEND rc "FILEFLAGSMASK 0x3F\nFILEFLAGS 0x0\nFILEOS 0x40004\nFILETYPE 0x1\nFILESUBTYPE 0x0\n")
  string(APPEND rc "BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n")
  foreach(table IN LISTS tables)
    string(APPEND rc "    BLOCK \"${table}\"\n    BEGIN\n${strings_${table}}    END\n")
  endforeach()
  string(APPEND rc "  END\n")
  if(translation)
    string(REPLACE " " ";" pairs "${translation}")
    set(values "")
    foreach(pair IN LISTS pairs)
      string(SUBSTRING "${pair}" 0 4 language)
      string(SUBSTRING "${pair}" 4 4 code_page)
      list(APPEND values "0x${language}" "0x${code_page}")
    endforeach()
    list(JOIN values ", " values)
    string(APPEND rc "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", ${values}\n  END\n")
  endif()
  string(APPEND rc "END\n")

  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  file(CONFIGURE OUTPUT "${output}" CONTENT "${rc}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  target_sources(${target} PRIVATE "${output}")
endfunction()
