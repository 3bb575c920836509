# QUILLET_SANITIZERS: empty, "address,undefined" or "thread".
# Applied to every target of the build, JUCE's modules included, so that the
# sanitizers see the whole program.
set(QUILLET_SANITIZERS "" CACHE STRING "Sanitizers for the whole build (address,undefined | thread)")

if(QUILLET_SANITIZERS)
    message(STATUS "Quillet: building with -fsanitize=${QUILLET_SANITIZERS}")
    add_compile_options(-fsanitize=${QUILLET_SANITIZERS} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${QUILLET_SANITIZERS})
    if(QUILLET_SANITIZERS MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
