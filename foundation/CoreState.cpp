/*
 * Holds the one shared state object, built on the first call.
 */
#include "foundation/CoreState.h"

TCoreState &CoreState()
{
    static TCoreState state;
    return state;
}
