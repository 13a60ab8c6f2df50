# qb_add_resources(target res_dir): compiles res_dir/resources.list (see
# res/compiler/qbrc.cpp) into the target, which then finds its resources by its own module
# handle. For a static library the resources go into whatever links it, under that
# module's handle.
function(qb_add_resources target res_dir)
  get_filename_component(res_dir ${res_dir} ABSOLUTE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(GLOB inputs CONFIGURE_DEPENDS ${res_dir}/*)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND qbrc ${res_dir}/resources.list ${generated}
    DEPENDS qbrc ${inputs}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    add_custom_target(${target}_resources DEPENDS ${generated})
    add_dependencies(${target} ${target}_resources)
    target_sources(${target} INTERFACE ${generated})
  else()
    target_sources(${target} PRIVATE ${generated})
  endif()
endfunction()
