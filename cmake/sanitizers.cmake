add_library(kelvory_sanitizers INTERFACE)
if(KELVORY_SANITIZE)
  target_compile_options(kelvory_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kelvory_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(KELVORY_TSAN)
  target_compile_options(kelvory_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kelvory_sanitizers INTERFACE -fsanitize=thread)
endif()

# Every target of the project takes warnings and, when asked for, the sanitizers.
add_library(kelvory_options INTERFACE)
target_link_libraries(kelvory_options INTERFACE kelvory_warnings kelvory_sanitizers)
target_include_directories(kelvory_options INTERFACE ${PROJECT_SOURCE_DIR})
