# The LV2 form of a deliverable (Linux): a bundle <name>.lv2 with the module,
# made of the same sources as the VST 2 library, and its Turtle files, written
# at build time by lv2ttl from the built VST 2 library, so that the files and
# the code cannot disagree. cmake --install puts the bundle into lib/lv2.
set(VANDREL_LV2_INSTALL_DIR "lib/lv2" CACHE STRING "Folder the LV2 bundles are installed into")

# add_vandrel_lv2(NAME CLASS lv2-class SOURCES src... LIBRARIES lib... [EDITOR])
function(add_vandrel_lv2 name)
    cmake_parse_arguments(LV2 "EDITOR" "CLASS" "SOURCES;LIBRARIES" ${ARGN})
    set(bundle ${CMAKE_BINARY_DIR}/lv2/${name}.lv2)
    set(module ${name}_lv2)
    add_library(${module} MODULE ${LV2_SOURCES} ${VANDREL_SOURCE_DIR}/shell/lv2/Lv2Entry.cpp)
    target_link_libraries(${module} PRIVATE vandrel_lv2 ${LV2_LIBRARIES})
    set(generator_options "")
    if(LV2_EDITOR)
        target_sources(${module} PRIVATE ${VANDREL_SOURCE_DIR}/shell/lv2/Lv2UiEntry.cpp)
        target_link_libraries(${module} PRIVATE vandrel_lv2_ui)
        set(generator_options --ui)
    endif()
    target_compile_definitions(${module} PRIVATE VANDREL_LV2_URI="https://vandrel.example/lv2/${name}")
    set_target_properties(${module} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${bundle})
    target_link_options(${module} PRIVATE
        -Wl,--version-script=${VANDREL_SOURCE_DIR}/shell/lv2/exports.map -Wl,--no-undefined)

    set(turtle ${bundle}/manifest.ttl ${bundle}/${name}.ttl ${bundle}/presets.ttl)
    add_custom_command(OUTPUT ${turtle}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
        COMMAND lv2ttl $<TARGET_FILE:${name}> ${bundle} --name ${name} --binary ${name}.so
                --class ${LV2_CLASS} ${generator_options}
        DEPENDS lv2ttl ${name}
        COMMENT "Turtle files of ${name}.lv2"
        VERBATIM)
    add_custom_target(${module}_turtle ALL DEPENDS ${turtle})
    add_dependencies(${module} ${module}_turtle)

    install(TARGETS ${module} LIBRARY DESTINATION ${VANDREL_LV2_INSTALL_DIR}/${name}.lv2 COMPONENT lv2)
    install(FILES ${turtle} DESTINATION ${VANDREL_LV2_INSTALL_DIR}/${name}.lv2 COMPONENT lv2)
endfunction()
