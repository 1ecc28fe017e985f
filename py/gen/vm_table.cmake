# The virtual machine's dispatch table, derived from the opcode list.
add_custom_command(
  OUTPUT ${genhdr}/vm_entry_table.h
  COMMAND ${TAZMEL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/gen_vm_table.py
          --opcodes ${PROJECT_SOURCE_DIR}/py/bc0.h --out ${genhdr}/vm_entry_table.h
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_vm_table.py ${PROJECT_SOURCE_DIR}/py/bc0.h
  COMMENT "Dispatch table")
add_custom_target(tazmel_vm_table DEPENDS ${genhdr}/vm_entry_table.h)
add_dependencies(firmware tazmel_vm_table)
