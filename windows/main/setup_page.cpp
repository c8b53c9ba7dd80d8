#include "setup_page.h"
