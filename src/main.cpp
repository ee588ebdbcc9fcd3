/*
 * Program entry point: passes the command line to CardoraSystemApp::main and returns its result as
 * the exit code.
 */
#include "app/CardoraSystemApp.h"

int main(int argc, char* argv[])
{
    return cardora::CardoraSystemApp::main(argc, argv);
}
