// The application's entry: runs the start-up steps on the main thread, then the main run loop until
// SIGINT or SIGTERM, which take the termination path.
#include "app/AppDelegate.h"

int main() { return folivan::AppDelegate::main(); }
