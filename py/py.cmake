# The interpreter core, and the generated tables every layer uses.
set(genhdr ${CMAKE_CURRENT_BINARY_DIR}/genhdr/genhdr)
file(MAKE_DIRECTORY ${genhdr})

# Every firmware source is scanned for the names it interns and the message
# texts it raises.
file(GLOB_RECURSE tazmel_fw_scanned CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/py/*.cpp ${PROJECT_SOURCE_DIR}/py/*.h
  ${PROJECT_SOURCE_DIR}/extmod/*.cpp ${PROJECT_SOURCE_DIR}/extmod/*.h
  ${PROJECT_SOURCE_DIR}/shared/*.cpp ${PROJECT_SOURCE_DIR}/shared/*.h
  ${PROJECT_SOURCE_DIR}/shared-bindings/*.cpp ${PROJECT_SOURCE_DIR}/shared-bindings/*.h
  ${PROJECT_SOURCE_DIR}/shared-module/*.cpp ${PROJECT_SOURCE_DIR}/shared-module/*.h
  ${PROJECT_SOURCE_DIR}/supervisor/*.cpp ${PROJECT_SOURCE_DIR}/supervisor/*.h
  ${PROJECT_SOURCE_DIR}/ports/*.cpp ${PROJECT_SOURCE_DIR}/ports/*.h
  ${PROJECT_SOURCE_DIR}/main.cpp)
# The .ovc writer belongs to the host's cross compiler, not to the firmware:
# it is neither built into it nor adds names or texts to its tables.
set(tazmel_host_only_sources ${PROJECT_SOURCE_DIR}/py/persistentcode_save.cpp ${PROJECT_SOURCE_DIR}/py/persistentcode_save.h)
list(REMOVE_ITEM tazmel_fw_scanned ${tazmel_host_only_sources})
set(tazmel_scan_list ${CMAKE_CURRENT_BINARY_DIR}/genhdr/scanned_sources.txt)
file(WRITE ${tazmel_scan_list}.new "${tazmel_fw_scanned}")
file(COPY_FILE ${tazmel_scan_list}.new ${tazmel_scan_list} ONLY_IF_DIFFERENT)

add_custom_command(
  OUTPUT ${genhdr}/qstr.stamp
  BYPRODUCTS ${genhdr}/qstrdefs.generated.h ${genhdr}/qstrpools.generated.h
  COMMAND ${TAZMEL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/gen_qstr.py
          --list ${PROJECT_SOURCE_DIR}/py/qstrdefs.txt --out-dir ${genhdr} --sources ${tazmel_scan_list}
  COMMAND ${CMAKE_COMMAND} -E touch ${genhdr}/qstr.stamp
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_qstr.py ${PROJECT_SOURCE_DIR}/py/qstrdefs.txt ${tazmel_scan_list}
          ${tazmel_fw_scanned}
  COMMENT "Interned strings")
add_custom_target(tazmel_genhdr DEPENDS ${genhdr}/qstr.stamp)
add_dependencies(firmware tazmel_genhdr)

# Every source file of the core belongs to the firmware.
file(GLOB tazmel_py_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM tazmel_py_sources ${tazmel_host_only_sources})
target_sources(firmware PRIVATE ${tazmel_py_sources})
# The interpreter of the PC build is optimised further than the rest (the
# benchmark programs run about 6% faster than with -O2); the board's build
# keeps -Os. The class machinery stays at -O2: its walks over the bases
# must reach as deep as the building of classes does.
if(NOT TAZMEL_TARGET_ARM AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set(tazmel_py_o3_sources ${tazmel_py_sources})
  list(REMOVE_ITEM tazmel_py_o3_sources ${CMAKE_CURRENT_LIST_DIR}/objtype.cpp ${CMAKE_CURRENT_LIST_DIR}/objclass.cpp)
  set_source_files_properties(${tazmel_py_o3_sources} TARGET_DIRECTORY firmware PROPERTIES COMPILE_OPTIONS -O3)
endif()
# Further generated tables register themselves here (py/*.cmake).
file(GLOB tazmel_py_parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gen/*.cmake)
foreach(part ${tazmel_py_parts})
  include(${part})
endforeach()
