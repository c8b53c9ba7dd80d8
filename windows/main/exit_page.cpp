#include "exit_page.h"
