include_guard(GLOBAL)

# Every target of ours gets its flags from here.
function(our_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
  # Dozens of test binaries carry full debug information: compressed, a build folder takes a quarter less disk.
  target_link_options(${target} PRIVATE -Wl,--compress-debug-sections=zlib)
  if(VELMOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VELMOR_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
