// VerifyFileSignature on one file, for the tests' scripts: exit 0 when the
// file is authentic, 1 when it is not, 2 on a wrong command line.
//   verify_file.exe PATH
#include "platform/authenticity.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    return VerifyFileSignature(argv[1]) == kFileAuthentic ? 0 : 1;
}
