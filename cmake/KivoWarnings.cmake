# Warnings for our own code; generated and third-party code opt out per target.
add_compile_options(-Wall -Wextra)
