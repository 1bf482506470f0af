// The entry of the toolkit-neutral tests: one application for the whole run, as
// the program has, then every test case.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "platform/application.h"

int main(int argc, char** argv) {
    vex::platform::Application application(argc, argv);
    doctest::Context context(argc, argv);
    return context.run();
}
