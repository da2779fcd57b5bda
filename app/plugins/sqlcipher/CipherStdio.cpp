#include <cstdio>

// The private SQLCipher archive reads these instead of stdout and stderr (see
// the build). Hidden like everything else in the driver library.
extern "C" {
FILE* velk_sqlcipher_stdout = stdout;
FILE* velk_sqlcipher_stderr = stderr;
}
