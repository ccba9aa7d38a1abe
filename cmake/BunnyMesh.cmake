# Files from the data archive of Debian's libcgal-demo, which scripts/setup-bench.sh installs:
# the Stanford bunny (data/meshes/bunny00.off) and an aerial LiDAR cloud
# (data/points_3/b9_training.ply). orvo_use_cgal_demo_file(<target> <member> <definition>)
# extracts <member> into the target's build folder and defines <definition> as its path; without
# the archive it does nothing, and the target does without the file. orvo_use_bunny_mesh(<target>)
# does so for the bunny, defining ORVO_BUNNY_OFF.
set(ORVO_CGAL_DATA_ARCHIVE /usr/share/doc/libcgal-demo/data.tar.gz CACHE FILEPATH
    "data archive of libcgal-demo, holding data/meshes/bunny00.off and data/points_3/b9_training.ply")

function(orvo_use_cgal_demo_file target member definition)
  if(NOT EXISTS ${ORVO_CGAL_DATA_ARCHIVE})
    return()
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${member})
  get_filename_component(name ${member} NAME_WE)
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E tar xzf ${ORVO_CGAL_DATA_ARCHIVE} ${member}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${ORVO_CGAL_DATA_ARCHIVE}
    COMMENT "Extracting ${member} from the libcgal-demo data archive")
  add_custom_target(${target}_${name} DEPENDS ${file})
  add_dependencies(${target} ${target}_${name})
  target_compile_definitions(${target} PRIVATE ${definition}="${file}")
endfunction()

function(orvo_use_bunny_mesh target)
  orvo_use_cgal_demo_file(${target} data/meshes/bunny00.off ORVO_BUNNY_OFF)
endfunction()
