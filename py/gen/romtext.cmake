# The compressed message texts: collected from the firmware sources after the
# interned strings are numbered (records refer to them by number).
add_custom_command(
  OUTPUT ${genhdr}/romtext.stamp
  BYPRODUCTS ${genhdr}/romtext.generated.h ${genhdr}/romtext_tables.generated.h
  COMMAND ${TAZMEL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/gen_romtext.py
          --sources ${tazmel_scan_list} --qstr-pools ${genhdr}/qstrpools.generated.h --out-dir ${genhdr}
  COMMAND ${CMAKE_COMMAND} -E touch ${genhdr}/romtext.stamp
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_romtext.py ${genhdr}/qstr.stamp ${tazmel_scan_list}
          ${tazmel_fw_scanned}
  COMMENT "Compressed message texts")
add_custom_target(tazmel_romtext DEPENDS ${genhdr}/romtext.stamp)
add_dependencies(tazmel_romtext tazmel_genhdr)
add_dependencies(firmware tazmel_romtext)
