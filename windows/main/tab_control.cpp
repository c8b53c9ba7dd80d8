#include "tab_control.h"
