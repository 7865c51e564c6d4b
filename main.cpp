#include "app/gui/shell/application.h"

int main(int argc, char** argv)
{
    return orvane::run_application(argc, argv);
}
