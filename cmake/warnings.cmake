add_library(kelvory_warnings INTERFACE)
target_compile_options(kelvory_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local)
