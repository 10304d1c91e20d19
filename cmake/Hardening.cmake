# The hardening every build ships with: a stack protector, the fortified libc calls, and a
# read-only global offset table bound at load. The sanitizer and fuzzing builds leave them out:
# their runtimes do the checking there, and the protector's canaries only blur their reports.
if(NOT TARN_SANITIZE AND NOT TARN_FUZZ_INSTRUMENT)
  add_compile_options(-fstack-protector-strong)
  # The fortified calls need the optimiser; a Debug build would only warn that they are off.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
