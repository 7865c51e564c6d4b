#include "app/gui/application.h"

int main(int argc, char** argv)
{
    return orvane::run_application(argc, argv);
}
