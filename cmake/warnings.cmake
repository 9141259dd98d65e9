# The warnings every target of the project is built with. KAVO_WERROR makes
# them errors; CI sets it (make WERROR=ON), so a warning cannot land.
option(KAVO_WERROR "Treat warnings as errors" OFF)
function(kavo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wconversion -Wsign-conversion -Wold-style-cast -Woverloaded-virtual)
  if(KAVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
