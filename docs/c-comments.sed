# Doxygen input filter: the plain C comments of compat/q32global.h read as
# documentation (its first comment as the file's), section rules left out.
1s|^/\*$|/** @file|
/^\/\* ----/!s|^/\* |/** |
