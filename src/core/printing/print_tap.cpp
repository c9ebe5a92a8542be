/*
 * Provides the application's single PrintTap, created on first use.
 */
#include "print_tap.h"

PrintTap& PrintTap::instance()
{
    static PrintTap tap;
    return tap;
}
