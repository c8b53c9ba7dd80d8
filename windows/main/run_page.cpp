#include "run_page.h"
