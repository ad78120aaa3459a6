# Where cmake --install puts the plug-ins: relative to the install prefix, or
# absolute (e.g. $HOME/.vst for one user). Linux hosts look in lib/vst.
if(WIN32)
    set(VANDREL_VST_INSTALL_DIR "VstPlugins" CACHE STRING "Folder the plug-ins are installed into")
else()
    set(VANDREL_VST_INSTALL_DIR "lib/vst" CACHE STRING "Folder the plug-ins are installed into")
endif()
# Only these are installed; test plug-ins built with add_vandrel_plugin stay in the build.
set(VANDREL_DELIVERABLES Vandrelizer VandrelEQ chorus reverb Polytap)

include(${CMAKE_CURRENT_LIST_DIR}/VandrelLv2.cmake)

# add_vandrel_plugin(NAME SOURCES src... LIBRARIES lib... [RESOURCES file.rc] [LV2_CLASS class] [EDITOR])
# Builds one deliverable: a module whose only exported symbol is "main"; on
# Linux a deliverable also gets its LV2 form (LV2_CLASS: its lv2:Plugin class;
# EDITOR: its editor becomes an LV2 user interface).
function(add_vandrel_plugin name)
    cmake_parse_arguments(PLUGIN "EDITOR" "LV2_CLASS" "SOURCES;LIBRARIES;RESOURCES" ${ARGN})
    add_library(${name} MODULE ${PLUGIN_SOURCES})
    target_link_libraries(${name} PRIVATE vandrel_shell ${PLUGIN_LIBRARIES})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
    if(WIN32)
        target_sources(${name} PRIVATE ${VANDREL_SOURCE_DIR}/shell/exports.def ${PLUGIN_RESOURCES})
        target_link_options(${name} PRIVATE -static-libgcc -static-libstdc++ -static)
    else()
        target_link_options(${name} PRIVATE
            -Wl,--version-script=${VANDREL_SOURCE_DIR}/shell/exports.map -Wl,--no-undefined)
    endif()
    if(name IN_LIST VANDREL_DELIVERABLES)
        install(TARGETS ${name} LIBRARY DESTINATION ${VANDREL_VST_INSTALL_DIR} COMPONENT plugins)
        if(NOT WIN32)
            set(editor "")
            if(PLUGIN_EDITOR)
                set(editor EDITOR)
            endif()
            add_vandrel_lv2(${name} CLASS ${PLUGIN_LV2_CLASS} SOURCES ${PLUGIN_SOURCES} LIBRARIES ${PLUGIN_LIBRARIES}
                            ${editor})
        endif()
    endif()
endfunction()

# add_vandrel_tests()
# The calling folder's tests/, in native builds with tests.
function(add_vandrel_tests)
    if(VANDREL_TESTS AND NOT WIN32)
        add_subdirectory(tests)
    endif()
endfunction()

# add_vandrel_benchmark(NAME SOURCES src... LIBRARIES lib... [ARTWORK editor])
# A Google Benchmark program, where the library was found.
function(add_vandrel_benchmark name)
    if(NOT TARGET benchmark::benchmark)
        return()
    endif()
    cmake_parse_arguments(BENCH "" "ARTWORK" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${BENCH_SOURCES})
    target_link_libraries(${name} PRIVATE ${BENCH_LIBRARIES} benchmark::benchmark)
    if(BENCH_ARTWORK)
        add_vandrel_artwork(${name} ${BENCH_ARTWORK})
    endif()
endfunction()

# add_vandrel_test(NAME SOURCES src... LIBRARIES lib... [PLUGINS target...])
# A GoogleTest program; each named plug-in's path is passed as <TARGET>_PATH.
function(add_vandrel_test name)
    if(NOT VANDREL_TESTS OR WIN32)
        return()
    endif()
    cmake_parse_arguments(TEST "" "" "SOURCES;LIBRARIES;PLUGINS" ${ARGN})
    add_executable(${name} ${TEST_SOURCES})
    target_link_libraries(${name} PRIVATE ${TEST_LIBRARIES} GTest::gtest GTest::gtest_main)
    foreach(plugin ${TEST_PLUGINS})
        string(TOUPPER ${plugin} upper)
        target_compile_definitions(${name} PRIVATE ${upper}_PATH="$<TARGET_FILE:${plugin}>")
        add_dependencies(${name} ${plugin})
    endforeach()
    add_test(NAME ${name} COMMAND ${name})
endfunction()
