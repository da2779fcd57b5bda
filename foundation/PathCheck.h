#pragma once

// True when a file or directory of that name exists; a relative name is taken
// against the current directory. The name is 8-bit text in the locale codec.
bool DirExists(const char* path);
