// library/extr/extrmain.cpp — QanExtr: the link extraction program. Its one
// argument is the path of the control file; the exit code is the scan's
// result (E_FAIL without a readable control file).

#include "library/extr/extr.h"

int main(int argc, char** argv)
{
    return static_cast<int>(vyxextr_main(argc, argv));
}
