# The Stanford bunny (data/meshes/bunny00.off) from the data archive of Debian's libcgal-demo,
# which scripts/setup-bench.sh installs. orvo_use_bunny_mesh(<target>) extracts it into the
# target's build folder and defines ORVO_BUNNY_OFF as its path; without the archive it does
# nothing, and the target does without the bunny.
set(ORVO_CGAL_DATA_ARCHIVE /usr/share/doc/libcgal-demo/data.tar.gz CACHE FILEPATH
    "data archive of libcgal-demo, holding data/meshes/bunny00.off")

function(orvo_use_bunny_mesh target)
  if(NOT EXISTS ${ORVO_CGAL_DATA_ARCHIVE})
    return()
  endif()
  set(bunny ${CMAKE_CURRENT_BINARY_DIR}/data/meshes/bunny00.off)
  add_custom_command(OUTPUT ${bunny}
    COMMAND ${CMAKE_COMMAND} -E tar xzf ${ORVO_CGAL_DATA_ARCHIVE} data/meshes/bunny00.off
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${ORVO_CGAL_DATA_ARCHIVE}
    COMMENT "Extracting the bunny from the libcgal-demo data archive")
  add_custom_target(${target}_bunny DEPENDS ${bunny})
  add_dependencies(${target} ${target}_bunny)
  target_compile_definitions(${target} PRIVATE ORVO_BUNNY_OFF="${bunny}")
endfunction()
