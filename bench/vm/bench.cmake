# Interpreter speed on whole Python programs: `ninja bench_vm` runs each
# program in the simulator and in the host's Python and prints both times
# (and the instructions each executed, when valgrind is installed).
add_custom_target(bench_vm
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:tazmel> ${CMAKE_CURRENT_LIST_DIR}/programs
  DEPENDS tazmel
  USES_TERMINAL)
