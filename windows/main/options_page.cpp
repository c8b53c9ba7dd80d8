#include "options_page.h"
