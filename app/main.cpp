/*
 * Hands the arguments to vex::run and returns its exit code.
 */
#include "app/shell.h"

int main(int argc, char** argv) {
    return vex::run(argc, argv);
}
