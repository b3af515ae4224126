/*
 * Defines the one error state that the setters and getters share.
 */
#include "err_internal.h"

namespace vexo::err {
State g_state;
}
