# tv_embed_resources(TARGET <library> FUNCTION <name> HEADER <include path> ENTRIES <name>=<file>...)
# Builds a static library whose one function, `void <name>()`, registers the files as embedded
# resources (platform::ui::RegisterResources) under the names given. The byte arrays are generated at
# build time from the files, so a changed file is picked up by the next build.
set(TV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResourcesScript.cmake)

function(tv_embed_resources)
  cmake_parse_arguments(ARG "" "TARGET;FUNCTION;HEADER" "ENTRIES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_embedded.cpp)
  set(files)
  foreach(entry IN LISTS ARG_ENTRIES)
    string(REGEX REPLACE "^[^=]*=" "" file ${entry})
    list(APPEND files ${file})
  endforeach()
  string(REPLACE ";" "|" entries "${ARG_ENTRIES}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DFUNCTION=${ARG_FUNCTION} -DHEADER=${ARG_HEADER}
            "-DENTRIES=${entries}" -P ${TV_EMBED_SCRIPT}
    DEPENDS ${files} ${TV_EMBED_SCRIPT}
    COMMENT "Embedding resources of ${ARG_TARGET}"
    VERBATIM)
  add_library(${ARG_TARGET} STATIC ${out})
  target_include_directories(${ARG_TARGET} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_TARGET} PUBLIC ui)
endfunction()
